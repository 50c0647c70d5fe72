qt350_add_gtest(qt350_profile_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProfileFileTest.cpp ${CMAKE_SOURCE_DIR}/platform/ProfileFile.cpp)
