# Holds on each program of the family under a processor load of twice the core count
# (stress-ng): the share of holds honoured, and the program's longest main-thread stall beside
# that of a program that only runs the probe.
tovren_bench(bench_hold LINK QuillvoxCore StashwellCore PlatformLinux Qt6::Gui Qt6::DBus Qt6::Test)
target_sources(bench_hold PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/ProgramUnderTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/PlatformLinux/EditorFixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/Dictation/QuillvoxProcessFixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/Dictation/SpokenPhraseFixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/Clipboard/StashwellProcessFixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/SnaprillDesktop/SnaprillProcessFixture.cpp)
target_include_directories(bench_hold PRIVATE ${CMAKE_SOURCE_DIR}/tests/PlatformLinux)
if(NOT TARGET a11y_test_editor)
  add_executable(a11y_test_editor ${CMAKE_SOURCE_DIR}/tests/PlatformLinux/A11yTestEditor.cpp)
  target_link_libraries(a11y_test_editor PRIVATE Qt6::Widgets)
endif()
add_dependencies(bench_hold a11y_test_editor)
add_executable(stall_reference ${CMAKE_CURRENT_SOURCE_DIR}/StallReference.cpp)
target_link_libraries(stall_reference PRIVATE Family Qt6::Gui)
add_dependencies(bench_hold stall_reference)
foreach(program quillvox stashwell snaprill)
  if(TARGET ${program})
    add_dependencies(bench_hold ${program})
  endif()
endforeach()
