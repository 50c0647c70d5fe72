# The playback engine's benchmarks (run by bench/run-engine.sh).
add_executable(qt350_engine_bench ${CMAKE_CURRENT_LIST_DIR}/EngineBench.cpp)
target_link_libraries(qt350_engine_bench PRIVATE qt350_engine qt350_media benchmark::benchmark)
add_executable(qt350_engine_memory ${CMAKE_CURRENT_LIST_DIR}/EngineMemory.cpp)
target_link_libraries(qt350_engine_memory PRIVATE qt350_engine qt350_media)
