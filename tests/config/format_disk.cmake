# The format on a real loop device with system D-Bus, udevd and udisksd: root only, skips otherwise.
qt350_add_gtest(config_format_disk_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FormatDiskTest.cpp
  LIBS qt350_config qt350_tools Qt6::Widgets
  QT_MAIN settings
  LABEL disk)
