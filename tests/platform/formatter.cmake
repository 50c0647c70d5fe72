qt350_add_gtest(platform_formatter_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FormatterSafetyTest.cpp
  LIBS qt350_platform
  LABEL unit)
