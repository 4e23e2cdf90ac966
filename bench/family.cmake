tovren_bench(bench_family LINK Family PlatformLinux PlatformFake)
