# The Thoughts panel over a library of a thousand thoughts: opening it, and a search keystroke,
# on the test desktop.
tovren_bench(bench_thoughts_panel LINK QuillvoxApp QuillvoxOverlaysplugin PlatformLinux PlatformFake)
target_sources(bench_thoughts_panel PRIVATE ${CMAKE_SOURCE_DIR}/tests/Overlays/OverlayStage.cpp)
target_include_directories(bench_thoughts_panel PRIVATE ${CMAKE_SOURCE_DIR}/tests/Overlays)
