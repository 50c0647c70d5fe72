qt350_add_gtest(library_strings_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StringsTest.cpp
  LIBS qt350_library qt350_platform
  LABEL unit)
