# Installing into the standard places (programs, desktop entry, icons, AppStream metainfo) and
# the Debian package made from that by `cpack -G DEB`.
include(GNUInstallDirs)

set(QT350_APP_ID io.github.qt350viewer.Viewer)
install(TARGETS qt350-viewer qt350-cli qt350-make-card RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/${QT350_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/${QT350_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(DIRECTORY ${CMAKE_BINARY_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME qt350-viewer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "QT350 Viewer developers")
set(CPACK_PACKAGE_CONTACT "QT350 Viewer developers <qt350-viewer@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Viewer for the recordings of the Orvale QT350 dash camera")
set(CPACK_PACKAGE_INSTALL_DIRECTORY qt350-viewer)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Viewer for the recordings of the Orvale QT350 dash camera\n Plays the camera's SD card recordings with sound, speed, a G-sensor graph and\n the car's position on a map; captures stills, edits the camera's settings\n file and formats the card.")
# The libraries come from the programs themselves; what they load at run time is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# qt6-wayland: Qt's Wayland plugin, which a Wayland desktop (GNOME, KDE Plasma) runs the viewer on.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, libasound2-plugins | pipewire-alsa, udisks2, fuse3")
include(CPack)
