# The playback engine's tests. Sound tests need the private sound server (label audio).
add_library(qt350_engine_testdata STATIC ${CMAKE_CURRENT_LIST_DIR}/TestRecording.cpp)
target_link_libraries(qt350_engine_testdata PUBLIC qt350_tools qt350_media)
target_compile_definitions(qt350_engine_testdata PRIVATE QT350_TEST_DATA_DIR="${CMAKE_BINARY_DIR}/test-data")

qt350_add_gtest(engine_threads_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ThreadsTest.cpp
  LIBS qt350_engine
  LABEL unit)
qt350_add_gtest(engine_decoder_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DecoderTest.cpp
  LIBS qt350_engine qt350_engine_testdata qt350_tools OpenCV::ImgCodecs
  LABEL unit)
qt350_add_gtest(engine_player_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlayerTest.cpp
  LIBS qt350_engine
  LABEL unit)
qt350_add_gtest(engine_playback_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlaybackTest.cpp
  LIBS qt350_engine qt350_engine_testdata qt350_tools
  LABEL unit)
qt350_add_gtest(engine_sound_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SoundTest.cpp
  LIBS qt350_engine qt350_engine_testdata qt350_tools
  LABEL audio
  COST 30)
qt350_add_gtest(engine_play_commands_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PlayCommandsTest.cpp
  LIBS qt350_engine qt350_engine_testdata qt350_tools OpenCV::ImgCodecs
  LABEL unit)
# Starts a sound server of its own (it stops it with SIGSTOP), so it needs pulseaudio.
qt350_add_gtest(engine_stall_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StallTest.cpp
  LIBS qt350_engine qt350_engine_testdata qt350_tools
  LABEL audio)
# Frame steps, speeds and trips; the sound keeps time through a wave box without a device.
qt350_add_gtest(engine_study_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StudyTest.cpp
  LIBS qt350_engine qt350_engine_testdata qt350_tools
  LABEL unit
  COST 20)
# Damage anywhere in a recording, pacing without sound, joins to another frame rate.
qt350_add_gtest(engine_damage_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DamageTest.cpp
  LIBS qt350_engine qt350_engine_testdata qt350_tools qt350_media
  LABEL unit
  COST 30)
