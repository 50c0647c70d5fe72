qt350_add_gtest(controls_skin_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BitmapSliderTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SkinButtonTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/BitmapButtonTransTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/SkinArtworkTest.cpp
  LIBS qt350_controls qt350_resources Qt6::Widgets Qt6::Test
  QT_MAIN widgets
  LABEL unit)

# The contact sheet renders every skin picture and skinned control: it must run to the end.
if(TARGET qt350-skin-sheet)
  add_test(NAME controls_skin_sheet
           COMMAND qt350-skin-sheet ${CMAKE_BINARY_DIR}/test-data/skin-sheet.png)
  set_tests_properties(controls_skin_sheet PROPERTIES LABELS unit ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endif()
