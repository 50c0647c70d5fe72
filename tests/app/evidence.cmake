# The window's evidence tools with the real engine: clip, still and track export, checked with
# ffprobe, ffmpeg and gpsbabel.
if(NOT TARGET qt350_app)
  return()
endif()
qt350_add_gtest(app_evidence_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EvidenceWindowTest.cpp
  LIBS qt350_app qt350_evidence qt350_library qt350_media qt350_tools Qt6::Test
  QT_MAIN browser
  LABEL web)
add_dependencies(app_evidence_tests qt350-make-card)
