set(QV_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests-bin)

# Test code (tests, their fakes and helpers, fuzz drivers) compiles without optimisation: optimising it was most
# of each test file's compile time and buys little, since the work happens in the code under test. That code
# keeps the preset's level: its libraries are built outside tests/, and a source of it that a test target
# compiles itself gets the level back (qv_optimise_code_under_test). Everything under tests/ gets the option from
# tests/CMakeLists.txt; qv_add_test and qv_add_fuzzer give it to targets made elsewhere.
set(QV_TEST_OPTIMIZE -O0 CACHE STRING "Optimisation option for test code (the code under test keeps its own)")

# With the sanitizers, test code leaves out the UBSan checks that instrument every pointer use: null, alignment,
# pointer-overflow and vptr were a quarter of each unoptimised test object's compile. ASan and the other UBSan
# checks (arithmetic, shifts, bounds, bool/enum loads, returns) stay on test code, and the code under test keeps
# every check. Empty keeps them all on test code too.
set(QV_TEST_SANITIZE_OMIT null,alignment,pointer-overflow,vptr CACHE STRING
  "UBSan checks left out of test code in the sanitizer preset")
# ASan's use-after-scope check poisons every local's stack slot on entry and exit: unoptimised test code, whose
# assertions make a temporary of every operand, pays for it in every compile and every run. The code under test
# keeps it.
option(QV_TEST_SANITIZE_SCOPE "ASan's use-after-scope check in test code too" OFF)
set(QV_TEST_SANITIZE_OPTIONS "")
if(QV_SANITIZE AND QV_TEST_SANITIZE_OMIT)
  list(APPEND QV_TEST_SANITIZE_OPTIONS -fno-sanitize=${QV_TEST_SANITIZE_OMIT})
endif()
if(QV_SANITIZE AND NOT QV_TEST_SANITIZE_SCOPE)
  list(APPEND QV_TEST_SANITIZE_OPTIONS -fno-sanitize-address-use-after-scope)
endif()

# Every test executable reuses one precompiled header of GoogleTest and the standard headers the tests use
# (parsing GoogleTest is most of a small test file's compile time). It holds no header of the project, so no
# test sees a name it did not include. QV_TEST_PCH=OFF compiles without it.
option(QV_TEST_PCH "Precompile GoogleTest once for all test executables" ON)
set(QV_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <array> <cstdint> <cstring> <filesystem> <fstream> <functional>
  <map> <memory> <optional> <set> <sstream> <string> <string_view> <vector>)

# GCC 12 reports false -Warray-bounds and -Wstringop-overflow in std::string's inlined copies in tests compiled
# over the shared header (string temporaries built from literals); the tests run under ASan, which finds real
# out-of-bounds accesses.
function(qv_test_pch_warnings NAME)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${NAME} PRIVATE -Wno-array-bounds -Wno-stringop-overflow)
  endif()
endfunction()

function(qv_use_test_pch NAME)
  if(NOT QV_TEST_PCH)
    return()
  endif()
  if(NOT TARGET qvtest_pch)
    # The header is compiled by an executable of its own so that its flags (-fPIE) are those of the tests.
    set(main ${CMAKE_BINARY_DIR}/qvtest_pch_main.cpp)
    file(CONFIGURE OUTPUT ${main} CONTENT "int main() { return 0; }\n")
    add_executable(qvtest_pch EXCLUDE_FROM_ALL ${main})
    target_link_libraries(qvtest_pch PRIVATE qvtest_main qvplatform GTest::gtest)
    target_precompile_headers(qvtest_pch PRIVATE ${QV_TEST_PCH_HEADERS})
    qv_test_code(qvtest_pch)
    qv_test_pch_warnings(qvtest_pch)
  endif()
  target_precompile_headers(${NAME} REUSE_FROM qvtest_pch)
  qv_test_pch_warnings(${NAME})
endfunction()

# Marks a target as test code: compiled at QV_TEST_OPTIMIZE (the precompiled header must see the same option).
function(qv_test_code NAME)
  if(QV_TEST_OPTIMIZE)
    target_compile_options(${NAME} PRIVATE ${QV_TEST_OPTIMIZE})
  endif()
  target_compile_options(${NAME} PRIVATE ${QV_TEST_SANITIZE_OPTIONS})
  set_target_properties(${NAME} PROPERTIES QV_TEST_CODE ON)
endfunction()

# Every test holds one of ctest's "cpu" slots, which tools/test.sh sizes to the machine's cores and then lets
# ctest start more tests than that: WAITS marks an executable whose tests spend nearly all their time waiting on
# network timeouts (a few percent of CPU), so they hold no slot and run beside the others instead of leaving a
# core idle. Without a resource file (a plain `ctest -j N`) the slots are not counted.
# WAITING_SUITES names such suites of an executable whose other suites do work.
set(QV_TEST_CPU_SLOT RESOURCE_GROUPS cpu:1)

# Every test in a process of its own, as before suites were grouped: for a look at whether a failure depends
# on what ran before it in the same process.
option(QV_TEST_PROCESS_PER_TEST "ctest runs every GoogleTest test in a process of its own" OFF)

# A GoogleTest executable; every test gets a fresh platform root folder (see tests/support). An area's tests
# share one executable: each test source costs about half a second of CPU per preset on its own, far less in a
# unity batch with its neighbours, so a new test file joins its area's executable. ctest runs one
# process per test suite (`ctest -R Suite`; one test: the executable with --gtest_filter=Suite.Test): starting
# a process costs 80-100 ms of CPU, 600-700 ms with the sanitizers, far more than most tests. PROCESS_PER_TEST
# (the whole executable) and PROCESS_PER_TEST_SUITES (suites as listed, e.g. Inst/Params) give each test its
# own process; use them only where a test changes process-wide state the platform's reset cannot undo, and say
# which beside them. TIMEOUT bounds one test (a suite gets it once per test it runs).
function(qv_add_test NAME)
  cmake_parse_arguments(T "WAITS;PROCESS_PER_TEST" "TIMEOUT"
    "SOURCES;LIBS;DEFINES;LABELS;ENVIRONMENT;PROCESS_PER_TEST_SUITES;WAITING_SUITES"
    ${ARGN})
  add_executable(${NAME} ${T_SOURCES})
  set_target_properties(${NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR})
  target_link_libraries(${NAME} PRIVATE qvtest_main qvplatform GTest::gtest GTest::gmock ${T_LIBS})
  qv_test_code(${NAME})
  qv_use_test_pch(${NAME})
  target_compile_definitions(${NAME} PRIVATE ${T_DEFINES})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  # The test list is read right after the link, in parallel with the rest of the build: read at ctest's start
  # (PRE_TEST) it cost one sequential run of every test executable, about half a minute per preset, before the
  # first test started. ctest turns the listing into tests with the properties of the last configure.
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${NAME}_tests.txt)
  add_custom_command(TARGET ${NAME} POST_BUILD BYPRODUCTS ${list_file}
    COMMAND ${CMAKE_COMMAND} -D EXECUTABLE=$<TARGET_FILE:${NAME}> -D LIST=${list_file} -D TIMEOUT=60
      -P ${PROJECT_SOURCE_DIR}/cmake/QvTestList.cmake
    VERBATIM)
  set(split "")
  if(T_PROCESS_PER_TEST OR QV_TEST_PROCESS_PER_TEST)
    set(split PER_TEST)
  endif()
  if(T_PROCESS_PER_TEST_SUITES)
    list(APPEND split PER_TEST_SUITES ${T_PROCESS_PER_TEST_SUITES})
  endif()
  # A run where every test skipped exits with this code (tests/support/test_main.cpp), so ctest shows it as
  # skipped; a suite's output matching "[  SKIPPED ]" would hide a failing neighbour.
  set(env "QV_TEST_ALL_SKIPPED_EXIT=77" ${T_ENVIRONMENT})
  set(cpu "${QV_TEST_CPU_SLOT}")
  if(T_WAITS)
    set(cpu "")
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${NAME}_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"include([==[${PROJECT_SOURCE_DIR}/cmake/QvTestSuites.cmake]==])
qv_add_listed_tests([==[$<TARGET_FILE:${NAME}>]==] [==[${list_file}]==] ${T_TIMEOUT}
  [==[${CMAKE_CURRENT_BINARY_DIR}]==] names ${split})
if(names)
  set_tests_properties(\${names} PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT [==[${env}]==]
    LABELS [==[${T_LABELS}]==])
  qv_hold_cpu_slots(\"\${names}\" [==[${NAME}]==] [==[${T_WAITING_SUITES}]==] ${cpu})
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# A fuzz target defines LLVMFuzzerTestOneInput. With clang and QV_LIBFUZZER it is a libFuzzer binary;
# otherwise it links a small deterministic driver. Either way a short run is part of the tests.
function(qv_add_fuzzer NAME)
  cmake_parse_arguments(F "" "CORPUS;RUNS" "SOURCES;LIBS;DEFINES" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 5000)
  endif()
  add_executable(${NAME} ${F_SOURCES})
  set_target_properties(${NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR})
  target_link_libraries(${NAME} PRIVATE qvplatform ${F_LIBS})
  qv_test_code(${NAME})
  target_compile_definitions(${NAME} PRIVATE ${F_DEFINES})
  set(corpus "")
  if(F_CORPUS)
    set(corpus ${F_CORPUS})
  endif()
  if(QV_LIBFUZZER AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
    add_test(NAME fuzz.${NAME} COMMAND ${NAME} -runs=${F_RUNS} -seed=1 ${corpus})
  else()
    target_link_libraries(${NAME} PRIVATE qvfuzz_driver)
    add_test(NAME fuzz.${NAME} COMMAND ${NAME} --runs=${F_RUNS} ${corpus})
  endif()
  set_tests_properties(fuzz.${NAME} PROPERTIES TIMEOUT 300 LABELS fuzz ${QV_TEST_CPU_SLOT}
    ENVIRONMENT "QV_PLATFORM_ROOT=${CMAKE_BINARY_DIR}/fuzz-root/${NAME}")
endfunction()

# The optimisation level of the code under test: the last -O of the build type's flags and the top directory's
# options (the sanitizer preset adds -O1 there).
function(qv_code_optimize_level OUT)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" cfg)
  get_property(root_options DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
  string(REGEX MATCHALL "(^| )-O[0-3sgz]?" levels "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${cfg}}")
  foreach(option IN LISTS root_options)
    if(option MATCHES "^-O[0-3sgz]?$")
      list(APPEND levels ${option})
    endif()
  endforeach()
  set(level "")
  if(levels)
    list(GET levels -1 level)
    string(STRIP "${level}" level)
  endif()
  set(${OUT} "${level}" PARENT_SCOPE)
endfunction()

# A test target that compiles a source of the code under test itself (one outside tests/) compiles that source
# at the code's level and with every sanitizer check, so a fuzzer or a test runs it as it ships, and without the
# tests' precompiled header. Called once, after every target is made.
function(qv_optimise_code_under_test)
  set(options "")
  if(QV_TEST_OPTIMIZE)
    qv_code_optimize_level(level)
    list(APPEND options ${level})
  endif()
  # A source option comes after the target's, so this undoes the test code's -fno-sanitize options.
  if(QV_SANITIZE AND QV_TEST_SANITIZE_OMIT)
    list(APPEND options -fsanitize=${QV_TEST_SANITIZE_OMIT})
  endif()
  if(QV_SANITIZE AND NOT QV_TEST_SANITIZE_SCOPE)
    list(APPEND options -fsanitize-address-use-after-scope)
  endif()
  if(NOT options)
    return()
  endif()
  set(tests_dir ${CMAKE_SOURCE_DIR}/tests)
  qv_all_directories(all_dirs)
  foreach(dir IN LISTS all_dirs)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(test_code ${t} QV_TEST_CODE)
      cmake_path(IS_PREFIX tests_dir ${dir} in_tests)
      if(NOT test_code AND NOT in_tests)
        continue()
      endif()
      get_target_property(sources ${t} SOURCES)
      if(NOT sources)
        continue()
      endif()
      foreach(src IN LISTS sources)
        get_filename_component(path ${src} ABSOLUTE BASE_DIR ${dir})
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${path} in_source)
        cmake_path(IS_PREFIX tests_dir ${path} test_source)
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} generated)
        if(path MATCHES "\\.(c|cpp|cc|cxx)$" AND in_source AND NOT test_source AND NOT generated)
          # Without the tests' header too: it was compiled at the tests' level, so the compiler would refuse it.
          set_property(SOURCE ${path} DIRECTORY ${dir} PROPERTY COMPILE_OPTIONS ${options})
          set_property(SOURCE ${path} DIRECTORY ${dir} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
