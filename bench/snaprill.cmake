# The screenshot program's figures against the built program on the test desktop: release to PNG
# on the clipboard, start to its name on the session bus, and resident memory when idle. It drives
# the same pattern window as the desktop tests; a bench-only build (no tests) builds it here.
if(NOT TARGET snaprill_pattern_window)
  add_executable(snaprill_pattern_window ${CMAKE_SOURCE_DIR}/tests/SnaprillDesktop/PatternWindow.cpp)
  target_link_libraries(snaprill_pattern_window PRIVATE Qt6::Gui)
endif()
tovren_bench(bench_snaprill LINK Family Platform PlatformLinux Qt6::Gui Qt6::DBus Qt6::Test)
target_sources(bench_snaprill PRIVATE ${CMAKE_SOURCE_DIR}/tests/SnaprillDesktop/SnaprillProcessFixture.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/ProgramUnderTest.cpp)
target_include_directories(bench_snaprill PRIVATE ${CMAKE_SOURCE_DIR}/tests/SnaprillDesktop)
add_dependencies(bench_snaprill snaprill_pattern_window)
if(TARGET snaprill)
  add_dependencies(bench_snaprill snaprill)
endif()
