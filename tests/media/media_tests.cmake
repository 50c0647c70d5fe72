# The recording reader, the telemetry records and the growable array.
qt350_add_gtest(media_reader_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AVIExtractorTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/TextDataTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/CameraTimeTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SharedArrayTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PictureTimeTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/PositionedReadTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/HeaderPrefetchTest.cpp
  LIBS qt350_media
  LABEL unit)
