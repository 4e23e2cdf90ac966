tovren_bench(bench_wheel_policy LINK Family)
