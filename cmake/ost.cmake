option(OST_WERROR "Turn every compiler warning into an error (./check does)" OFF)

# Flags every target of ours gets.
function(ost_flags target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -fexec-charset=CP1252 -ffp-contract=off
    -fno-fast-math)
  if(OST_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  if(OST_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# ost_layer(name DIRS d... DEPS t... [EXCLUDE file...]): a static library of every .cpp in DIRS.
function(ost_layer name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS;EXCLUDE" ${ARGN})
  set(srcs)
  foreach(d ${L_DIRS})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp)
    foreach(f ${found})
      get_filename_component(fn ${f} NAME)
      if(NOT fn IN_LIST L_EXCLUDE)
        list(APPEND srcs ${f})
      endif()
    endforeach()
  endforeach()
  if(NOT srcs)
    set(empty ${CMAKE_BINARY_DIR}/empty/${name}.cpp)
    if(NOT EXISTS ${empty})
      file(WRITE ${empty} "// no sources yet\n")
    endif()
    set(srcs ${empty})
  endif()
  add_library(${name} STATIC ${srcs})
  ost_flags(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${L_DEPS})
endfunction()

# ost_layers_from(table): one ost_layer a line of the layer table ("name folders... |
# layers..."; a folder word "-file.cpp" leaves that file out). A layer named like an
# ost_deps_<name> target links it too.
function(ost_layers_from table)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  file(STRINGS ${table} lines REGEX "^[a-z]")
  set(names)
  foreach(line ${lines})
    string(FIND "${line}" "|" bar)
    string(SUBSTRING "${line}" 0 ${bar} left)
    math(EXPR after "${bar} + 1")
    string(SUBSTRING "${line}" ${after} -1 right)
    separate_arguments(left)
    separate_arguments(right)
    list(POP_FRONT left name)
    set(dirs)
    set(excluded)
    foreach(w ${left})
      if(w MATCHES "^-(.*)")
        list(APPEND excluded ${CMAKE_MATCH_1})
      else()
        list(APPEND dirs ${w})
      endif()
    endforeach()
    if(TARGET ost_deps_${name})
      list(APPEND right ost_deps_${name})
    endif()
    ost_layer(${name} DIRS ${dirs} DEPS ${right} EXCLUDE ${excluded})
    list(APPEND names ${name})
  endforeach()
  set(OST_LAYERS ${names} CACHE INTERNAL "The layers, lowest first")
endfunction()


# How CTest runs each test program: whole, once, in a new order each run, so that
# no test can lean on another having run before it (or not). The output names the
# seed; a failing order is repeated with it:
#   <program> --gtest_shuffle --gtest_random_seed=<seed>
# Local runs may add rounds: -DOST_GTEST_ARGS="--gtest_shuffle;--gtest_repeat=3".
set(OST_GTEST_ARGS "--gtest_shuffle" CACHE STRING "Arguments CTest gives every test program")

# ost_test_pch(target): compiles target with the tests' precompiled header, which
# ost_test_pch (tests/CMakeLists.txt) builds once. Its flags must be those of every
# user, position-independence included (none given: the compiler's own), or the
# compiler refuses the header, which -Winvalid-pch reports. The target links
# GoogleTest itself, after its layers and fixtures (ahead of them, libgtest would
# take the string code a fixture object instantiates and drag that object in).
option(OST_UNITY_TESTS "Compile the files of a test program together, a few to a unit" ON)
function(ost_test_pch target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  # Through a precompiled header GCC (12) loses the system-header mark of libstdc++'s
  # inlined string copies and reports them as bounds faults of the caller (neither
  # "#pragma GCC system_header" nor diagnostic pragmas in the header help); test code
  # goes without these four, which it never raised before the header came.
  target_compile_options(${target} PRIVATE -Winvalid-pch -Wno-array-bounds -Wno-stringop-overflow
    -Wno-stringop-overread -Wno-restrict)
  if(NOT target STREQUAL ost_test_pch)
    target_precompile_headers(${target} REUSE_FROM ost_test_pch)
  endif()
endfunction()

# ost_fixture(name SOURCES f... [FIXTURES fixture...] DEPS layer...): the shared
# fixtures of one test folder, compiled once into a static library for the test
# programs and benchmarks that name it in FIXTURES. DEPS are the layers it calls;
# FIXTURES the fixture libraries it calls, which every program that names this one
# names too (ost_check_fixtures checks it).
function(ost_fixture name)
  cmake_parse_arguments(F "" "" "SOURCES;FIXTURES;DEPS" ${ARGN})
  add_library(${name} STATIC ${F_SOURCES})
  ost_flags(${name})
  ost_test_pch(${name})
  target_link_libraries(${name} PUBLIC ${F_DEPS} GTest::gtest ost_deps_base ost_deps_platform)
  set_property(GLOBAL PROPERTY OST_FIXTURE_NEEDS_${name} ${F_FIXTURES})
endfunction()

# ost_check_fixtures(): after every folder is read, fails when a program names a
# fixture library without the ones that library calls.
function(ost_check_fixtures)
  get_property(users GLOBAL PROPERTY OST_FIXTURE_USERS)
  foreach(target ${users})
    get_target_property(have ${target} OST_FIXTURES)
    foreach(f ${have})
      get_property(needs GLOBAL PROPERTY OST_FIXTURE_NEEDS_${f})
      foreach(n ${needs})
        if(NOT n IN_LIST have)
          message(FATAL_ERROR "${target}: FIXTURES names ${f}, which calls ${n}: name ${n} too")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()

# ost_fixture_user(target fixture...): notes what target names, for ost_check_fixtures.
function(ost_fixture_user target)
  if(ARGN)
    set_target_properties(${target} PROPERTIES OST_FIXTURES "${ARGN}")
    set_property(GLOBAL APPEND PROPERTY OST_FIXTURE_USERS ${target})
  endif()
endfunction()

# Fails the configuration when a source is not in the folder of its CMakeLists (a
# fixture of another folder is linked through its ost_fixture library instead).
function(ost_own_sources target)
  foreach(f ${ARGN})
    if(IS_ABSOLUTE ${f})
      set(path ${f})
    else()
      get_filename_component(path ${f} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    cmake_path(IS_PREFIX CMAKE_CURRENT_SOURCE_DIR ${path} NORMALIZE inside)
    if(NOT inside)
      message(FATAL_ERROR "${target}: ${f} belongs to another folder; link its fixture library (FIXTURES)")
    endif()
  endforeach()
endfunction()

# ost_test(name SOURCES f... LIBS layer... [FIXTURES fixture...] [CLIENT_RUNS pattern...]
#          [SANITIZED_RUNS pattern...]): one GoogleTest program, registered with CTest.
# CLIENT_RUNS are the gtest patterns of its tests that start the real client: the
# sanitizer build leaves them out but for the SANITIZED_RUNS among them, which it
# runs as a test of their own (name_sanitized).
function(ost_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;FIXTURES;CLIENT_RUNS;SANITIZED_RUNS" ${ARGN})
  ost_own_sources(${name} ${T_SOURCES})
  add_executable(${name} ${T_SOURCES})
  ost_flags(${name})
  target_link_libraries(${name} PRIVATE test_support ost_writers ${T_FIXTURES} ${T_LIBS})
  ost_fixture_user(${name} ${T_FIXTURES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ost_deps_base ost_deps_platform)
  ost_test_pch(${name})
  # A test program's files compile together, a few to a unit: the template code of
  # GoogleTest and the standard library is then instantiated once a unit, not once a
  # file. Names at a file's top level must differ between the files of one program.
  # A fixture in an unnamed namespace is only local to its unit then, which GCC
  # reports (subobject-linkage); it is meant. Libraries stay a file an object: a
  # program takes only the objects of test_support and the fixtures that it calls.
  if(OST_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  set(env "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
  if(NOT OST_SANITIZE)
    add_test(NAME ${name} COMMAND ${name} ${OST_GTEST_ARGS} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
    if(T_CLIENT_RUNS)
      set_tests_properties(${name} PROPERTIES LABELS client_run)
    endif()
    return()
  endif()
  set(run ${CMAKE_SOURCE_DIR}/tests/support/lsan_retry.sh $<TARGET_FILE:${name}> ${OST_GTEST_ARGS})
  if(NOT T_CLIENT_RUNS STREQUAL "*")
    set(filter)
    if(T_CLIENT_RUNS)
      string(REPLACE ";" ":" filter "--gtest_filter=-${T_CLIENT_RUNS}")
    endif()
    add_test(NAME ${name} COMMAND ${run} ${filter} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}")
  endif()
  if(T_SANITIZED_RUNS)
    string(REPLACE ";" ":" filter "--gtest_filter=${T_SANITIZED_RUNS}")
    add_test(NAME ${name}_sanitized COMMAND ${run} ${filter} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name}_sanitized PROPERTIES ENVIRONMENT "${env}" LABELS client_run)
  endif()
endfunction()

# ost_test_properties(name prop value...): set_tests_properties on the program's
# tests as this build registers them (name, name_sanitized).
function(ost_test_properties name)
  # A sanitized program runs some times slower: its time bound grows with it.
  set(props ${ARGN})
  if(OST_SANITIZE)
    list(FIND props TIMEOUT at)
    if(at GREATER -1)
      math(EXPR value_at "${at} + 1")
      list(GET props ${value_at} seconds)
      math(EXPR seconds "${seconds} * 3")
      list(REMOVE_AT props ${value_at})
      list(INSERT props ${value_at} ${seconds})
    endif()
  endif()
  foreach(t ${name} ${name}_sanitized)
    if(TEST ${t})
      set_tests_properties(${t} PROPERTIES ${props})
    endif()
  endforeach()
endfunction()

# ost_bench(name SOURCES f... LIBS layer... [FIXTURES fixture...]): one Google Benchmark
# program, started and ended by bench/support (OST_BENCH_MAIN); BenchHonesty runs each
# once with the shortest settings.
function(ost_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS;FIXTURES" ${ARGN})
  ost_own_sources(${name} ${B_SOURCES})
  add_executable(${name} ${B_SOURCES})
  ost_flags(${name})
  if(B_FIXTURES)
    list(PREPEND B_LIBS test_support ${B_FIXTURES})
    ost_fixture_user(${name} ${B_FIXTURES})
  endif()
  if(test_support IN_LIST B_LIBS)
    list(APPEND B_LIBS ost_writers)
  endif()
  list(REMOVE_DUPLICATES B_LIBS)
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  target_link_libraries(${name} PRIVATE ost_bench_main benchmark::benchmark ost_deps_base ost_deps_platform)
  set_property(GLOBAL APPEND PROPERTY OST_BENCHES ${name})
endfunction()

# BenchHonesty: every bench program once, shortest settings, in the normal build's tests
# (the benches that take --gl run with it: their GL frames are the ones to finish).
set(OST_GL_SWITCH_BENCHES d3floor_bench d3frame_bench d3_effects_bench)
function(ost_bench_honesty)
  if(NOT OST_TESTS OR OST_SANITIZE)
    return()
  endif()
  get_property(benches GLOBAL PROPERTY OST_BENCHES)
  set(entries)
  foreach(b ${benches})
    list(APPEND entries $<TARGET_FILE:${b}>)
    if(b IN_LIST OST_GL_SWITCH_BENCHES)
      list(APPEND entries $<TARGET_FILE:${b}>@--gl)
    endif()
  endforeach()
  add_test(NAME BenchHonesty COMMAND ${CMAKE_SOURCE_DIR}/bench/support/bench_honesty.sh ${entries}
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(BenchHonesty PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy"
                       TIMEOUT 900)
endfunction()

# ost_tool(name SOURCES f... LIBS layer...): a data compiler or generator in tools/.
function(ost_tool name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  ost_flags(${name})
  if(B_LIBS)
    target_link_libraries(${name} PRIVATE ${B_LIBS})
  endif()
endfunction()

# Adds every sub folder of dir that has a CMakeLists.txt (tests/base, bench/world, ...).
function(ost_subdirs dir)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
    return()
  endif()
  file(GLOB subs CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT subs)
  foreach(s ${subs})
    if(IS_DIRECTORY ${s} AND EXISTS ${s}/CMakeLists.txt)
      add_subdirectory(${s})
    endif()
  endforeach()
endfunction()
