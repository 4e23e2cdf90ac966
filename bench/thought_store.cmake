tovren_bench(bench_thought_store LINK QuillvoxCore Qt6::Core)
