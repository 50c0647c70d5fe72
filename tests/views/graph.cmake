qt350_add_gtest(views_graph_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GraphStaticTest.cpp
  LIBS qt350_views Qt6::Widgets
  QT_MAIN widgets
  LABEL unit)
