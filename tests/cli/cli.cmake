qt350_add_gtest(cli_commands_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/CliTest.cpp BUSY)
# The tests run the real programs.
add_dependencies(cli_commands_tests qt350-cli qt350-make-card)
