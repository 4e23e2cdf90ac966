# Dictation latency against the built program on the test desktop. It drives the same editor
# program as the desktop tests; a bench-only build (no tests) builds that editor here.
if(NOT TARGET a11y_test_editor)
  add_executable(a11y_test_editor ${CMAKE_SOURCE_DIR}/tests/PlatformLinux/A11yTestEditor.cpp)
  target_link_libraries(a11y_test_editor PRIVATE Qt6::Widgets)
endif()
tovren_bench(bench_dictation_latency LINK QuillvoxCore PlatformLinux Qt6::DBus Qt6::Test)
target_sources(bench_dictation_latency PRIVATE
  ${CMAKE_SOURCE_DIR}/tests/Dictation/SpokenPhraseFixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/Dictation/QuillvoxProcessFixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/ProgramUnderTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/PlatformLinux/EditorFixture.cpp)
add_dependencies(bench_dictation_latency a11y_test_editor)
if(TARGET quillvox)
  add_dependencies(bench_dictation_latency quillvox)
endif()
