# The study tools in the window with the real engine: frame steps, playing speeds, both cameras
# large, trips, the shown time zone and speed unit.
if(NOT TARGET qt350_app)
  return()
endif()
qt350_add_gtest(app_study_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StudyWindowTest.cpp
  LIBS qt350_app qt350_evidence qt350_media qt350_tools Qt6::Test
  QT_MAIN browser
  LABEL web
  COST 30)
add_dependencies(app_study_tests qt350-make-card)
# The picture on screen named alike by every tool: paused seeks, both panes after a seek, the end.
qt350_add_gtest(app_picture_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PictureOnScreenTest.cpp
  LIBS qt350_app qt350_evidence qt350_media qt350_tools Qt6::Test
  QT_MAIN browser
  LABEL web
  COST 20)
add_dependencies(app_picture_tests qt350-make-card)
