# Hardening of the program that is shipped: Debian's build flags (dpkg-buildflags, every
# hardening feature on) for stack protection, _FORTIFY_SOURCE, format checks and full RELRO with
# immediate binding, plus what Debian 12's dpkg does not add yet (control-flow protection, stack
# clash protection). Optimising builds only: _FORTIFY_SOURCE needs the optimiser, and the
# sanitizers bring checks of their own. Source and build folders are mapped out of what the
# compiler records, so that two clones in different folders build the same bytes.
include(CheckCXXCompilerFlag)

set(_optimised FALSE)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
    set(_optimised TRUE)
endif()
if(_optimised AND NOT MIRVANE_SANITIZE)
    set(_harden_default ON)
else()
    set(_harden_default OFF)
endif()
option(MIRVANE_HARDEN "Build with the distribution's hardening flags" ${_harden_default})
if(NOT MIRVANE_HARDEN)
    return()
endif()

set(_compile)
set(_link)
find_program(MIRVANE_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(MIRVANE_DPKG_BUILDFLAGS)
if(MIRVANE_DPKG_BUILDFLAGS)
    foreach(_kind IN ITEMS CPPFLAGS CXXFLAGS LDFLAGS)
        execute_process(
            COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                    ${MIRVANE_DPKG_BUILDFLAGS} --get ${_kind}
            OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE
            RESULT_VARIABLE _status)
        if(NOT _status EQUAL 0)
            message(FATAL_ERROR "dpkg-buildflags --get ${_kind} failed")
        endif()
        separate_arguments(_flags UNIX_COMMAND "${_flags}")
        foreach(_flag IN LISTS _flags)
            # The build type chooses optimisation and debug information; the prefix maps below
            # name this build's own folders.
            if(_flag MATCHES "^-(g|O)" OR _flag MATCHES "^-f(file|debug|macro)-prefix-map=")
                continue()
            endif()
            if(_kind STREQUAL "LDFLAGS")
                list(APPEND _link ${_flag})
            else()
                list(APPEND _compile ${_flag})
            endif()
        endforeach()
    endforeach()
else()
    set(_compile -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security)
    set(_link -Wl,-z,relro -Wl,-z,now)
endif()
foreach(_flag IN ITEMS -fcf-protection -fstack-clash-protection)
    string(MAKE_C_IDENTIFIER "MIRVANE_HAS${_flag}" _var)
    check_cxx_compiler_flag(${_flag} ${_var})
    if(${_var} AND NOT _flag IN_LIST _compile)
        list(APPEND _compile ${_flag})
    endif()
endforeach()
# Every function compiled here carries the control-flow marking, but Debian 12's C library start
# files (crti.o, crtn.o, Scrt1.o) do not, so the linker leaves the marking off the program, as off
# every program of Debian 12 (/usr/bin/ls too). It is not forced on with -z ibt: _init and _fini
# come from those files without an endbr64, so a kernel that enforced indirect branch tracking
# would stop the program at its first call into them.
# The later map wins where both match (the build folder may lie inside the source folder).
list(APPEND _compile "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
                     "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")

target_compile_options(mirvane_settings INTERFACE ${_compile})
target_link_options(mirvane_settings INTERFACE ${_link})
string(JOIN " " _shown ${_compile} ${_link})
message(STATUS "Hardening: ${_shown}")
