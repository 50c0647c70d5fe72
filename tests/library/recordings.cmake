qt350_add_gtest(qt350_recording_scan_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RecordingScanTest.cpp ${CMAKE_SOURCE_DIR}/library/RecordingScan.cpp)
