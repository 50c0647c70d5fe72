add_executable(qt350_events_bench ${CMAKE_CURRENT_LIST_DIR}/EventsBench.cpp)
target_link_libraries(qt350_events_bench PRIVATE qt350_evidence benchmark::benchmark)
