# The Debian package end to end: made by cpack, installed, its desktop entry and metainfo
# validated, the installed viewer started, and removed again. Root only; skipped otherwise.
add_test(NAME package.DebianPackageInstallsRunsAndRemoves
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/PackageTest.sh ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/test-data/package)
set_tests_properties(package.DebianPackageInstallsRunsAndRemoves PROPERTIES
                     LABELS package SKIP_RETURN_CODE 77 TIMEOUT 900 PROCESSORS ${QT350_TESTS_PER_CORE} COST 30)
