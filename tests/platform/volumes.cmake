qt350_add_gtest(platform_volumes_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/VolumeListTest.cpp LIBS qt350_platform)
