qt350_add_gtest(platform_connectivity_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConnectivityTest.cpp
  LIBS qt350_platform
  LABEL unit)
