# Installing into the standard places (programs, desktop entry, icons, AppStream metainfo) and
# the Debian package made from that by `cpack -G DEB`.
include(GNUInstallDirs)

set(QT350_APP_ID io.github.qt350viewer.Viewer)
install(TARGETS qt350-viewer qt350-cli qt350-make-card RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The map's browser library, where the viewer looks for it.
install(TARGETS qt350_browser LIBRARY DESTINATION ${QT350_BROWSER_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/${QT350_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/${QT350_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
# The doc folder is named after the package, as Debian expects, not after the CMake project.
set(QT350_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/qt350-viewer)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/resources/package/copyright
        DESTINATION ${QT350_DOC_DIR})

# Manual pages and the changelog go in compressed, without time stamps, so that builds match.
find_program(QT350_GZIP gzip REQUIRED)
set(_qt350_gz_dir ${CMAKE_BINARY_DIR}/package-docs)
set(_qt350_gz_files)
foreach(_source IN ITEMS man/qt350-viewer.1 man/qt350-cli.1 man/qt350-make-card.1 package/changelog)
  get_filename_component(_name ${_source} NAME)
  set(_gz ${_qt350_gz_dir}/${_name}.gz)
  add_custom_command(OUTPUT ${_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_qt350_gz_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/resources/${_source} ${_qt350_gz_dir}/${_name}
    COMMAND ${QT350_GZIP} -9 -n -f ${_qt350_gz_dir}/${_name}
    DEPENDS ${CMAKE_SOURCE_DIR}/resources/${_source} VERBATIM)
  list(APPEND _qt350_gz_files ${_gz})
endforeach()
add_custom_target(qt350_package_docs ALL DEPENDS ${_qt350_gz_files})
install(FILES ${_qt350_gz_dir}/qt350-viewer.1.gz ${_qt350_gz_dir}/qt350-cli.1.gz ${_qt350_gz_dir}/qt350-make-card.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_qt350_gz_dir}/changelog.gz DESTINATION ${QT350_DOC_DIR})

set(CPACK_PACKAGE_NAME qt350-viewer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QT350 Viewer developers")
set(CPACK_PACKAGE_CONTACT "QT350 Viewer developers <qt350viewer@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Viewer for the recordings of the Orvale QT350 dash camera")
set(CPACK_PACKAGE_INSTALL_DIRECTORY qt350-viewer)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# CPack puts the summary on the first line and indents the rest itself.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Plays the camera's SD card recordings with sound, speed, a G-sensor graph and\nthe car's position on a map; captures stills, exports clips and GPS tracks,\nedits the camera's settings file and formats the card.")
# The libraries come from the programs themselves; what they load at run time is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# qt6-wayland: Qt's Wayland plugin, which a Wayland desktop (GNOME, KDE Plasma) runs the viewer on.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, libasound2-plugins | pipewire-alsa, udisks2, fuse3")
include(CPack)
