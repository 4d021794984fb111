# Opening each sample metafile against opening a JPEG of the same fitted size.
add_executable(bench_open_metafile ${CMAKE_CURRENT_LIST_DIR}/open_metafile.cpp)
target_link_libraries(bench_open_metafile PRIVATE mirvane_picture Qt6::Gui mirvane_settings)
target_compile_definitions(bench_open_metafile PRIVATE
    MIRVANE_SHARED_TESTDATA="${PROJECT_SOURCE_DIR}/../shared/testdata")
