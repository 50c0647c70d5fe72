# House rules that hold by test (the script lives in script/, out of the fragments' way): each folder includes only what the architecture map lets it
# use, links exactly what it includes, and media/, engine/ and evidence/ stay free of Qt.
add_test(NAME house_includes
         COMMAND ${CMAKE_COMMAND} -DQT350_ROOT=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/script/CheckIncludes.cmake)
set_tests_properties(house_includes PROPERTIES LABELS unit)
# The check itself, on a small tree with faults of each kind planted (planted/expected.txt lists
# them): it must name them all and nothing else.
add_test(NAME house_includes_planted
         COMMAND ${CMAKE_COMMAND} -DQT350_PLANTED=${CMAKE_CURRENT_LIST_DIR}/planted -P ${CMAKE_CURRENT_LIST_DIR}/script/CheckPlanted.cmake)
set_tests_properties(house_includes_planted PROPERTIES LABELS unit)
