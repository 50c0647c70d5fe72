add_executable(qt350_scan_bench ${CMAKE_CURRENT_LIST_DIR}/ScanBench.cpp ${CMAKE_SOURCE_DIR}/library/RecordingScan.cpp)
target_link_libraries(qt350_scan_bench PRIVATE benchmark::benchmark)
