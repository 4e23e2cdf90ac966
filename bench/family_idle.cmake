# The family at rest (processor time and wakeups of each program, the dictation program's memory
# over many dictations), how soon each program answers after its start and how soon a copy is
# stored, side by side with CopyQ and Flameshot from Debian where they are installed.
tovren_bench(bench_family_idle LINK QuillvoxCore StashwellCore PlatformLinux Qt6::Gui Qt6::DBus Qt6::Test)
target_sources(bench_family_idle PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/ProgramUnderTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/Dictation/QuillvoxProcessFixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/Dictation/SpokenPhraseFixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/Clipboard/StashwellProcessFixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/SnaprillDesktop/SnaprillProcessFixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/PlatformLinux/EditorFixture.cpp)
# The editor the dictations are pasted into (made by dictation.cmake where the tests are not built).
add_dependencies(bench_family_idle a11y_test_editor)
foreach(program quillvox stashwell snaprill)
  if(TARGET ${program})
    add_dependencies(bench_family_idle ${program})
  endif()
endforeach()
