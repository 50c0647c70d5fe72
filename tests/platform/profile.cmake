qt350_add_gtest(platform_profile_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/ProfileFileTest.cpp LIBS qt350_platform)
