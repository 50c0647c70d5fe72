# The window's timers while a recording's sound cannot be played.
if(NOT TARGET qt350_app)
  return()
endif()
qt350_add_gtest(app_stalled_sound_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StalledSoundWindowTest.cpp
  LIBS qt350_app qt350_engine_testdata Qt6::Test
  QT_MAIN browser
  LABEL web
  ALONE)
