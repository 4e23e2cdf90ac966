# tovren_library(NAME [LINK libs...]) — a static library of every source in the calling folder.
# Sources are globbed so that adding a file needs no edit here.
function(tovren_library name)
  cmake_parse_arguments(ARG "" "" "LINK;SOURCES" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${_sources} ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
endfunction()

# tovren_tests(NAME [LINK libs...] [SERIAL] [ALONE]) — one GoogleTest program of every *Test.cpp
# in the calling folder. SERIAL marks suites that own a shared desktop resource (the pointer, the
# clipboard, grabbed keys) and must not run beside other such suites. ALONE marks suites whose
# programs must answer a held press within its deadline (80 ms), which a machine busy with other
# suites cannot promise: they run with nothing beside them.
function(tovren_tests name)
  cmake_parse_arguments(ARG "SERIAL;ALONE" "" "LINK;SOURCES" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*Fixture.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*Fixture.cpp)
  add_executable(${name} ${_sources} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE TestSupport ${ARG_LINK})
  set(_props ENVIRONMENT "TOVREN_TEST_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures")
  if(ARG_SERIAL)
    list(APPEND _props RESOURCE_LOCK desktop)
  endif()
  if(ARG_ALONE)
    list(APPEND _props RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_TIMEOUT 60 PROPERTIES ${_props})
endfunction()
