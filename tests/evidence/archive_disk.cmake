# The card archive on real file systems and loop devices: root only, skips otherwise.
qt350_add_gtest(evidence_archive_disk_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CardArchiveDiskTest.cpp
  LIBS qt350_evidence
  LABEL disk)
add_dependencies(evidence_archive_disk_tests qt350-make-card)
