# The viewer program: a thin main over the application library.
add_executable(qt350-viewer ${CMAKE_CURRENT_LIST_DIR}/main/ViewerMain.cpp)
target_link_libraries(qt350-viewer PRIVATE qt350_app)
