# The window's ends and faults with the real engine: damaged and cut recordings, the end of a
# recording, keys outside the table, full screen after STOP, the quit question, real input.
if(NOT TARGET qt350_app)
  return()
endif()
qt350_add_gtest(app_faults_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DamagedPlaybackTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/WindowFaultsTest.cpp
  LIBS qt350_app qt350_media qt350_tools Qt6::Test
  QT_MAIN browser
  LABEL web)
add_dependencies(app_faults_tests qt350-make-card)
