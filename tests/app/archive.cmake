# "Save card to PC..." in the window: the archive from the menu, its progress, message and the
# list's marks.
if(NOT TARGET qt350_app)
  return()
endif()
qt350_add_gtest(app_archive_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ArchiveWindowTest.cpp
  LIBS qt350_app qt350_evidence Qt6::Test
  QT_MAIN browser
  LABEL web)
add_dependencies(app_archive_tests qt350-make-card)
