# The AVI writer and the sample card maker.
qt350_add_gtest(tools_avi_writer_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/AVIWriterTest.cpp
  LIBS qt350_media)
qt350_add_gtest(tools_sample_card_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SampleCardTest.cpp
  LIBS qt350_tools)
qt350_add_gtest(tools_sample_content_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SampleContentTest.cpp
  LIBS qt350_tools)
qt350_add_gtest(tools_make_card_cli_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MakeCardCliTest.cpp
  LIBS qt350_media
  BUSY)
add_dependencies(tools_make_card_cli_tests qt350-make-card)
