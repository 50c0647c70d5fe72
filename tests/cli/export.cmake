qt350_add_gtest(cli_export_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExportCliTest.cpp BUSY)
# The tests run the real programs.
add_dependencies(cli_export_tests qt350-cli qt350-make-card)
