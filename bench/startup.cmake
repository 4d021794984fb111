# Start-up time of the real program against a bare Qt window with as many controls, on a private
# Xvfb display with openbox. Not a CTest test: run build/<dir>/bench/bench_startup.
if(NOT TARGET mirvane_wm_ready)
    message(STATUS "xcb development files not found: bench_startup is left out")
    return()
endif()

add_executable(bench_startup_bare ${CMAKE_CURRENT_LIST_DIR}/startup_bare.cpp)
set_target_properties(bench_startup_bare PROPERTIES AUTOMOC OFF)
target_link_libraries(bench_startup_bare PRIVATE Qt6::Widgets mirvane_settings)

add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup.cpp)
set_target_properties(bench_startup PROPERTIES AUTOMOC OFF)
target_link_libraries(bench_startup PRIVATE mirvane_wm_ready mirvane_settings)
target_compile_definitions(bench_startup PRIVATE
    MIRVANE_PROGRAM="$<TARGET_FILE:mirvane>"
    BARE_PROGRAM="$<TARGET_FILE:bench_startup_bare>")
add_dependencies(bench_startup mirvane bench_startup_bare)
