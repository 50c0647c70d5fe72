# qt350-app-icons OUT_DIR: the application icon in the icon theme's sizes, made at build time
# for installing (build/icons/hicolor/<n>x<n>/apps/qt350-viewer.png).
add_executable(qt350-app-icons ${CMAKE_CURRENT_LIST_DIR}/icons/AppIcons.cpp)
target_link_libraries(qt350-app-icons PRIVATE qt350_resources Qt6::Gui)
# In the ThreadSanitizer build the drawing runs in Qt's uninstrumented painting threads, whose
# reports would stop the build: the icons are a build step there, not something under test.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/icons/hicolor/256x256/apps/qt350-viewer.png
  COMMAND ${CMAKE_COMMAND} -E env TSAN_OPTIONS=report_bugs=0 $<TARGET_FILE:qt350-app-icons> ${CMAKE_BINARY_DIR}/icons
  DEPENDS qt350-app-icons
  COMMENT "Drawing the application icons")
add_custom_target(qt350_app_icons ALL DEPENDS ${CMAKE_BINARY_DIR}/icons/hicolor/256x256/apps/qt350-viewer.png)
