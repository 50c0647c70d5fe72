# The map in the window: its browser engine only once it is shown, and what it was fed meanwhile.
if(NOT TARGET qt350_app)
  return()
endif()
qt350_add_gtest(app_map_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MapWindowTest.cpp
  LIBS qt350_app qt350_evidence Qt6::Test
  QT_MAIN browser
  LABEL web)
add_dependencies(app_map_tests qt350-make-card)
