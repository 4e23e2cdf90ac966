# The recorder pill while a recording streams its live values, and the responsiveness check's
# figures, on the test desktop.
tovren_bench(bench_pill LINK QuillvoxApp QuillvoxOverlaysplugin PlatformLinux PlatformFake)
target_sources(bench_pill PRIVATE ${CMAKE_SOURCE_DIR}/tests/Overlays/OverlayStage.cpp)
target_include_directories(bench_pill PRIVATE ${CMAKE_SOURCE_DIR}/tests/Overlays)
