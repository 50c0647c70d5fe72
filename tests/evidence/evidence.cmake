# Clip, track and checksum export, checked with ffprobe, ffmpeg, gpsbabel and sha256sum.
qt350_add_gtest(evidence_export_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ClipExportTest.cpp ${CMAKE_CURRENT_LIST_DIR}/TrackTest.cpp
  LIBS qt350_evidence qt350_tools
  BUSY)
add_dependencies(evidence_export_tests qt350-make-card)
# The card archive on folders: the command, the faults a run meets, the card's name.
qt350_add_gtest(evidence_archive_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/CardArchiveTest.cpp
  LIBS qt350_evidence)
add_dependencies(evidence_archive_tests qt350-cli qt350-make-card)
