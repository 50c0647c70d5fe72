add_executable(qt350_media_bench ${CMAKE_CURRENT_LIST_DIR}/MediaBench.cpp)
target_link_libraries(qt350_media_bench PRIVATE qt350_media benchmark::benchmark)
