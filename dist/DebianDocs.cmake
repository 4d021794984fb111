# The package's documents, made at configure time from files kept with the project: the
# upstream changelog (NEWS), the Debian changelog made from it (one entry for each release, with
# the same items), the machine-readable copyright file made from LICENSE, and the manual page.
# Each is compressed as Debian wants (gzip -9n: no name or time inside, so the bytes depend on the
# text alone).

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/NEWS ${PROJECT_SOURCE_DIR}/LICENSE
    ${CMAKE_CURRENT_SOURCE_DIR}/mirvane.1.in)
find_program(MIRVANE_GZIP gzip REQUIRED)
mark_as_advanced(MIRVANE_GZIP)
set(MIRVANE_DOC_DIR ${CMAKE_CURRENT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${MIRVANE_DOC_DIR})

function(_mirvane_gzip _file)
    execute_process(COMMAND ${MIRVANE_GZIP} -9nf ${_file} RESULT_VARIABLE _status)
    if(NOT _status EQUAL 0)
        message(FATAL_ERROR "gzip ${_file} failed")
    endif()
endfunction()

# Seconds since 1970 at midnight UTC of an ISO date (days from the civil calendar).
function(_mirvane_epoch_of_date _date _out)
    string(REGEX MATCH "^([0-9]+)-([0-9]+)-([0-9]+)$" _ "${_date}")
    math(EXPR _y "${CMAKE_MATCH_1}")
    math(EXPR _m "${CMAKE_MATCH_2}")
    math(EXPR _d "${CMAKE_MATCH_3}")
    if(_m LESS_EQUAL 2)
        math(EXPR _y "${_y} - 1")
        math(EXPR _mp "${_m} + 9")
    else()
        math(EXPR _mp "${_m} - 3")
    endif()
    math(EXPR _era "${_y} / 400")
    math(EXPR _yoe "${_y} - ${_era} * 400")
    math(EXPR _doy "(153 * ${_mp} + 2) / 5 + ${_d} - 1")
    math(EXPR _doe "${_yoe} * 365 + ${_yoe} / 4 - ${_yoe} / 100 + ${_doy}")
    math(EXPR _days "${_era} * 146097 + ${_doe} - 719468")
    math(EXPR _s "${_days} * 86400")
    set(${_out} ${_s} PARENT_SCOPE)
endfunction()

# NEWS: "Mirvane VERSION, DATE" lines, each followed by its items.
file(STRINGS ${PROJECT_SOURCE_DIR}/NEWS _news)
set(_releases)
set(_current)
foreach(_line IN LISTS _news)
    if(_line MATCHES "^Mirvane ([0-9][0-9.]*), ([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])$")
        set(_current ${CMAKE_MATCH_1})
        list(APPEND _releases ${_current})
        set(_date_${_current} ${CMAKE_MATCH_2})
        set(_items_${_current})
    elseif(_current AND _line MATCHES "^  ")
        string(APPEND _items_${_current} "${_line}\n")
    endif()
endforeach()
if(NOT _releases)
    message(FATAL_ERROR "NEWS names no release")
endif()
list(GET _releases 0 _newest)
if(NOT _newest STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "NEWS's newest release is ${_newest}, the project's version "
                        "${PROJECT_VERSION}: add the release to NEWS")
endif()
set(MIRVANE_RELEASE_DATE ${_date_${_newest}})
_mirvane_epoch_of_date(${MIRVANE_RELEASE_DATE} MIRVANE_RELEASE_EPOCH)

set(_changelog)
set(_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
foreach(_release IN LISTS _releases)
    _mirvane_epoch_of_date(${_date_${_release}} _epoch)
    set(ENV{SOURCE_DATE_EPOCH} ${_epoch})
    string(TIMESTAMP _when "%a, %d %b %Y %H:%M:%S +0000" UTC)
    string(APPEND _changelog
        "mirvane (${_release}-${MIRVANE_DEBIAN_REVISION}) unstable; urgency=medium\n\n"
        "${_items_${_release}}\n -- ${MIRVANE_MAINTAINER}  ${_when}\n\n")
endforeach()
set(ENV{SOURCE_DATE_EPOCH} "${_saved_epoch}")
string(REGEX REPLACE "\n\n$" "\n" _changelog "${_changelog}")
file(WRITE ${MIRVANE_DOC_DIR}/changelog.Debian "${_changelog}")
_mirvane_gzip(${MIRVANE_DOC_DIR}/changelog.Debian)
configure_file(${PROJECT_SOURCE_DIR}/NEWS ${MIRVANE_DOC_DIR}/changelog COPYONLY)
_mirvane_gzip(${MIRVANE_DOC_DIR}/changelog)

# copyright: the program's licence as LICENSE states it (its copyright line, then its text), and
# the metadata's own licence.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE _license)
set(_holder)
set(_text)
set(_in_text FALSE)
foreach(_line IN LISTS _license)
    if(NOT _holder AND _line MATCHES "^Copyright (\\([cC]\\) )?(.+)$")
        set(_holder "${CMAKE_MATCH_2}")
        set(_in_text TRUE)
    elseif(_in_text)
        if(_line STREQUAL "")
            if(_text)
                string(APPEND _text " .\n")
            endif()
        else()
            string(APPEND _text " ${_line}\n")
        endif()
    endif()
endforeach()
if(NOT _holder OR NOT _text)
    message(FATAL_ERROR "LICENSE: no copyright line and text found")
endif()
file(WRITE ${MIRVANE_DOC_DIR}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Mirvane
Upstream-Contact: ${MIRVANE_MAINTAINER}
Source: ${MIRVANE_WEB_PAGE}
Comment: Everything in this package is Mirvane's own: the program, its icons and
 pictures (drawn by the programs in tools/), its help text, menu entry, manual
 page and metadata. The program links Qt 6, libjpeg-turbo and libpng and uses
 fonts of fonts-wine and fonts-dejavu-core; their licences are in those
 packages' copyright files.

Files: *
Copyright: ${_holder}
License: ${MIRVANE_LICENSE}

Files: dist/${MIRVANE_APP_ID}.metainfo.xml.in
Copyright: ${_holder}
License: CC0-1.0

License: ${MIRVANE_LICENSE}
${_text}
License: CC0-1.0
 To the extent possible under law, the authors have dedicated all copyright
 and related and neighbouring rights to this metadata to the public domain
 worldwide.
 .
 On Debian systems, the complete text of the CC0 1.0 Universal licence is in
 /usr/share/common-licenses/CC0-1.0.
")

configure_file(${CMAKE_CURRENT_SOURCE_DIR}/mirvane.1.in ${MIRVANE_DOC_DIR}/mirvane.1 @ONLY)
_mirvane_gzip(${MIRVANE_DOC_DIR}/mirvane.1)
