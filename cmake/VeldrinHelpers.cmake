# Helpers that keep each room's build self-contained: a room adds files, not lines here.

# Adds every leaf folder below ROOT that holds a CMakeLists.txt (folders in between hold none).
function(veldrin_add_leaf_dirs root)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${root}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(f IN LISTS lists)
    get_filename_component(dir ${f} DIRECTORY)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${dir})
    if(rel STREQUAL "tests/common" OR rel STREQUAL "tests/consumer")
      continue()
    endif()
    add_subdirectory(${dir} ${CMAKE_BINARY_DIR}/${rel})
  endforeach()
endfunction()

# A library made of every .cpp below the folders given, relative to the source root.
function(veldrin_glob_sources out)
  set(all)
  foreach(d IN LISTS ARGN)
    file(GLOB_RECURSE s CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND all ${s})
  endforeach()
  list(SORT all)
  set(${out} ${all} PARENT_SCOPE)
endfunction()

add_custom_target(veldrin_threaded_tests)

include(GoogleTest)

# veldrin_add_test(NAME SOURCES a.cpp b.cpp [LIBS x y] [THREADED] [TIMEOUT s])
# One GoogleTest executable; each of its cases is a CTest test named Suite.Case (listed from the
# executable after it is built), so `ctest -R Suite.Case` runs one. The TIMEOUT bounds each case.
# THREADED tests are also built and run under ThreadSanitizer by CI (target veldrin_threaded_tests,
# label "threaded"); the others carry the label "unit".
function(veldrin_add_test name)
  cmake_parse_arguments(T "THREADED" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE veldrin_testcommon ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(labels unit)
  if(T_THREADED)
    set(labels threaded)
    add_dependencies(veldrin_threaded_tests ${name})
  endif()
  gtest_discover_tests(${name} EXTRA_ARGS --gtest_brief=1 DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS ${labels})
endfunction()

# veldrin_add_bench(NAME SOURCES ... [LIBS ...]): a Google Benchmark executable (not run by CI).
function(veldrin_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# veldrin_add_fuzz(NAME SOURCES ... [LIBS ...]): a libFuzzer target, built with the fuzz preset.
function(veldrin_add_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/SanitizerDefaults.cpp)
  target_compile_definitions(${name} PRIVATE VELDRIN_UBSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/fuzz/ubsan.supp")
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(veldrin_fuzzers ${name})
endfunction()

# veldrin_battle_wire_proto(DIR): protoc's C++ classes of the demo's battle schema (demo/Proto/battle.proto),
# in DIR/battle.pb.cc and .h, compiled under the package battle_wire so that they and the framework's own
# classes (namespace battle) live in one binary; the wire format does not depend on the package. The
# schema protoc reads is DIR/proto/battle.proto.
function(veldrin_battle_wire_proto dir)
  set(schema ${CMAKE_SOURCE_DIR}/demo/Proto/battle.proto)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${schema})
  file(READ ${schema} text)
  string(REPLACE "package battle;" "package battle_wire;" text "${text}")
  file(CONFIGURE OUTPUT ${dir}/proto/battle.proto CONTENT "${text}" @ONLY)
  add_custom_command(
    OUTPUT ${dir}/battle.pb.cc ${dir}/battle.pb.h
    COMMAND protobuf::protoc --cpp_out=${dir} -I ${dir}/proto ${dir}/proto/battle.proto
    DEPENDS ${dir}/proto/battle.proto
    COMMENT "protoc battle.proto")
  set_source_files_properties(${dir}/battle.pb.cc PROPERTIES COMPILE_OPTIONS -w)
endfunction()
