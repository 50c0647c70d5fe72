qt350_add_gtest(qt350_volume_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/VolumeListTest.cpp LIBS qt350_platform)
