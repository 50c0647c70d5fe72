qt350_add_gtest(views_graph_tests
  SOURCES ${CMAKE_SOURCE_DIR}/tests/controls/QtTestMain.cpp
          ${CMAKE_CURRENT_LIST_DIR}/GraphStaticTest.cpp
  LIBS qt350_views Qt6::Widgets
  LABEL unit)
