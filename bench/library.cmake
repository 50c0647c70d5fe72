add_executable(qt350_scan_bench ${CMAKE_CURRENT_LIST_DIR}/ScanBench.cpp)
target_link_libraries(qt350_scan_bench PRIVATE qt350_library benchmark::benchmark)
