# The pane arrangement's rules, without a window.
if(NOT TARGET qt350_app)
  return()
endif()
qt350_add_gtest(app_panes_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PaneLayoutTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/WindowControlsTest.cpp
  LIBS qt350_app)
