# The three programs of the family running together on the test desktop, started as scripts/run
# starts them: what each keeps in memory while it waits.
tovren_bench(bench_family_programs LINK QuillvoxCore StashwellCore PlatformLinux Qt6::Gui Qt6::DBus Qt6::Test)
target_sources(bench_family_programs PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/ProgramUnderTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/Dictation/QuillvoxProcessFixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/Dictation/SpokenPhraseFixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/Clipboard/StashwellProcessFixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/SnaprillDesktop/SnaprillProcessFixture.cpp)
foreach(program quillvox stashwell snaprill)
  if(TARGET ${program})
    add_dependencies(bench_family_programs ${program})
  endif()
endforeach()
