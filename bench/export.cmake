add_executable(qt350_export_run ${CMAKE_CURRENT_LIST_DIR}/ExportRun.cpp)
target_link_libraries(qt350_export_run PRIVATE qt350_evidence)
