# Where the window and its parts land on the screen, read back from the display server: on the
# private X server, and again on the private Weston (--on-wayland moves the program
# there; without the Weston service those skip).
if(NOT TARGET qt350_app)
  return()
endif()
qt350_add_gtest(app_placement_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowPlacementTest.cpp
  LIBS qt350_app qt350_tools Qt6::Network Qt6::Test
  QT_MAIN browser
  LABEL web)
add_dependencies(app_placement_tests qt350-make-card)
gtest_discover_tests(app_placement_tests TEST_PREFIX "app_placement_tests.wayland." DISCOVERY_MODE PRE_TEST
                     DISCOVERY_TIMEOUT 60 EXTRA_ARGS --on-wayland
                     PROPERTIES LABELS web ENVIRONMENT LSAN_OPTIONS=detect_leaks=0)
