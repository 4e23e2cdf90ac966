tovren_bench(bench_quillvox_speech LINK QuillvoxCore PlatformLinux Qt6::Core)
