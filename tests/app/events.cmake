# The events in the window with the real engine: the events list, slider marks, the keys to the
# next and previous event, and the whole-recording G-sensor graph.
if(NOT TARGET qt350_app)
  return()
endif()
qt350_add_gtest(app_events_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EventsWindowTest.cpp
  LIBS qt350_app qt350_evidence qt350_media qt350_tools Qt6::Test
  QT_MAIN browser
  LABEL web)
add_dependencies(app_events_tests qt350-make-card)
