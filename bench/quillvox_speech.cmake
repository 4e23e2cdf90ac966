tovren_bench(bench_quillvox_speech LINK QuillvoxCore PlatformLinux Qt6::Core)
# The phrases of the dictation tests are synthesised the same way here.
target_sources(bench_quillvox_speech PRIVATE ${CMAKE_SOURCE_DIR}/tests/Dictation/SpokenPhraseFixture.cpp)
