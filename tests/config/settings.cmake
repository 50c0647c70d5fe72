qt350_add_gtest(config_settings_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SettingDlgTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/FormatCardTest.cpp
  LIBS qt350_config qt350_tools Qt6::Widgets Qt6::Test
  QT_MAIN settings
  LABEL unit)
