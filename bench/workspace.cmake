# The frontmost process as the programs ask for it, on the test desktop, idle and under load.
if(NOT TARGET a11y_test_editor)
  add_executable(a11y_test_editor ${CMAKE_SOURCE_DIR}/tests/PlatformLinux/A11yTestEditor.cpp)
  target_link_libraries(a11y_test_editor PRIVATE Qt6::Widgets)
endif()
tovren_bench(bench_workspace LINK PlatformLinux Qt6::Gui Qt6::Test)
target_sources(bench_workspace PRIVATE ${CMAKE_SOURCE_DIR}/tests/PlatformLinux/EditorFixture.cpp)
add_dependencies(bench_workspace a11y_test_editor)
