# Trips of recordings and the shown time zone and speed unit.
qt350_add_gtest(library_trips_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/TripsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/DisplayUnitsTest.cpp
  LIBS qt350_library
  LABEL unit)
add_dependencies(library_trips_tests qt350-make-card)
