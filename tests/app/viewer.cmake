# The viewer window: start-up, preferences, recording list, drive dialog, playback in the window
# and the program end to end. The window hosts the map's browser engine, hence the web label and
# the browser tests' main, which sets the engine up before the application object exists.
if(NOT TARGET qt350_app)
  return()
endif()
qt350_add_gtest(app_window_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/CommandLineTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/KeysWindowTest.cpp
  LIBS qt350_app Qt6::Test
  QT_MAIN browser
  LABEL web
  BUSY)
add_dependencies(app_window_tests qt350-make-card qt350-viewer)

qt350_add_gtest(app_playback_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlaybackWindowTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PlaybackContentTest.cpp
  LIBS qt350_app qt350_tools Qt6::Network Qt6::Test
  QT_MAIN browser
  LABEL web)
add_dependencies(app_playback_tests qt350-make-card)

# A minute of unattended playback through the automatic advance; under scripts/test --sanitize
# it runs with AddressSanitizer and UndefinedBehaviorSanitizer.
qt350_add_gtest(app_soak_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlaybackSoakTest.cpp
  LIBS qt350_app qt350_tools Qt6::Network Qt6::Test
  QT_MAIN browser
  LABEL web
  COST 60)
add_dependencies(app_soak_tests qt350-make-card)
