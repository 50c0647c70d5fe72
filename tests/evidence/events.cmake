# The events scan, on cards and recordings made by the card maker and run through qt350-cli.
qt350_add_gtest(evidence_events_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EventScanTest.cpp
  LIBS qt350_evidence qt350_tools)
add_dependencies(evidence_events_tests qt350-make-card qt350-cli)
