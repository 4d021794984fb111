# Time of saving a swatch picture against the bare libjpeg encoding that it wraps.
add_executable(bench_save_swatch ${CMAKE_CURRENT_LIST_DIR}/save_swatch.cpp)
set_target_properties(bench_save_swatch PROPERTIES AUTOMOC OFF)
target_link_libraries(bench_save_swatch PRIVATE mirvane_export JPEG::JPEG mirvane_settings)
