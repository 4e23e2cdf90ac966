tovren_bench(bench_wheel_policy LINK Family)
tovren_bench(bench_family LINK Family PlatformLinux PlatformFake)
tovren_bench(bench_mouse_gesture_monitor LINK Family PlatformFake)
