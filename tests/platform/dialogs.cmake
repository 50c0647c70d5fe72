qt350_add_gtest(platform_dialogs_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DialogSeamTest.cpp
  LIBS qt350_platform Qt6::Widgets
  QT_MAIN widgets
  LABEL unit)
