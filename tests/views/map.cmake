# Map view and zoom window. The browser engine starts slowly: its checks are grouped into few
# test cases, each of which is one process.
if(NOT TARGET qt350_views)
  return()
endif()
qt350_add_gtest(views_map_script_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MapScriptTest.cpp
  LIBS qt350_views
  LABEL unit)

qt350_add_gtest(views_map_view_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MapViewServerTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/MapViewBuiltInTest.cpp
  LIBS qt350_views Qt6::Network Qt6::Test
  QT_MAIN browser
  LABEL web)

qt350_add_gtest(views_zoom_dlg_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ZoomDlgTest.cpp
  LIBS qt350_views Qt6::Test
  QT_MAIN browser
  LABEL gui)
