# The clipboard program's start, memory, idle processor time and chooser latency against the built
# program on the test desktop.
tovren_bench(bench_stashwell_program LINK StashwellApp PlatformFake PlatformLinux Qt6::DBus Qt6::Test Qt6::Widgets)
target_sources(bench_stashwell_program PRIVATE ${CMAKE_SOURCE_DIR}/tests/Clipboard/StashwellProcessFixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/ProgramUnderTest.cpp)
if(TARGET stashwell)
  add_dependencies(bench_stashwell_program stashwell)
endif()
