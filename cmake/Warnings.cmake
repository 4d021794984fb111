# Project-wide compiler settings, applied to every target of ours through one interface target.
add_library(mirvane_settings INTERFACE)
target_compile_options(mirvane_settings INTERFACE
    -Wall -Wextra -Wpedantic
    -Wshadow -Wconversion -Wsign-conversion -Wold-style-cast -Wnon-virtual-dtor
    -Woverloaded-virtual)
if(MIRVANE_WERROR)
    target_compile_options(mirvane_settings INTERFACE -Werror)
endif()

if(MIRVANE_SANITIZE)
    # halt_on_error makes any UBSan report fail the program that hit it.
    set(_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    # Line tables and function names are all that the sanitizers' reports print, and -O1 is what
    # the sanitizers are meant to run at: full debug information and -O2 take a third longer to
    # compile, which a test run on two cores feels most.
    target_compile_options(mirvane_settings INTERFACE ${_san} -O1 -g1)
    target_link_options(mirvane_settings INTERFACE ${_san})
endif()

if(MIRVANE_FUZZ)
    # libFuzzer's coverage in all our code; the fuzzers themselves link its main.
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "MIRVANE_FUZZ needs clang (the fuzz preset sets it)")
    endif()
    target_compile_options(mirvane_settings INTERFACE -fsanitize=fuzzer-no-link)
endif()
