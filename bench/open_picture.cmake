# Opening a large photograph: PictureSurface::open against libjpeg's own decode at 1/8 scale,
# and of the same photograph as a PNG against libpng's own full decode.
add_executable(bench_open_picture ${CMAKE_CURRENT_LIST_DIR}/open_picture.cpp)
target_link_libraries(bench_open_picture PRIVATE mirvane_picture JPEG::JPEG PNG::PNG mirvane_settings)
