# The built-in map page (map.qrc) and Leaflet, which comes from Debian's libjs-leaflet package
# at build time and is packed into the program from the build tree.
set_target_properties(qt350_resources PROPERTIES AUTORCC ON)

set(QT350_LEAFLET_DIR /usr/share/javascript/leaflet CACHE PATH "Leaflet from the libjs-leaflet package")
if(NOT EXISTS ${QT350_LEAFLET_DIR}/leaflet.js)
  message(FATAL_ERROR "Leaflet not found in ${QT350_LEAFLET_DIR}: install libjs-leaflet")
endif()

set(_leaflet_out ${CMAKE_CURRENT_BINARY_DIR}/leaflet)
set(_leaflet_files leaflet.js leaflet.css images/layers.png images/layers-2x.png
                   images/marker-icon.png images/marker-icon-2x.png images/marker-shadow.png)
set(_leaflet_qrc "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/leaflet\">\n")
foreach(_file ${_leaflet_files})
  configure_file(${QT350_LEAFLET_DIR}/${_file} ${_leaflet_out}/${_file} COPYONLY)
  string(APPEND _leaflet_qrc "    <file>${_file}</file>\n")
endforeach()
string(APPEND _leaflet_qrc "  </qresource>\n</RCC>\n")
file(CONFIGURE OUTPUT ${_leaflet_out}/leaflet.qrc CONTENT "${_leaflet_qrc}")
target_sources(qt350_resources PRIVATE ${_leaflet_out}/leaflet.qrc)
