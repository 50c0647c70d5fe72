# qt350-skin-sheet OUT.png: the contact sheet of the skin pictures and skinned controls.
add_executable(qt350-skin-sheet ${CMAKE_CURRENT_LIST_DIR}/skin_sheet/SkinSheet.cpp)
target_link_libraries(qt350-skin-sheet PRIVATE qt350_views qt350_controls qt350_resources Qt6::Widgets)
