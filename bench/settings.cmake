tovren_bench(bench_settings LINK Platform Qt6::Core)
