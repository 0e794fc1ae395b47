include(GoogleTest)

set(QV_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests-bin)

# A GoogleTest executable; every test gets a fresh platform root folder (see tests/support).
function(qv_add_test NAME)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;DEFINES;LABELS" ${ARGN})
  add_executable(${NAME} ${T_SOURCES})
  set_target_properties(${NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QV_TEST_BIN_DIR})
  target_link_libraries(${NAME} PRIVATE qvtest_main qvplatform GTest::gtest GTest::gmock ${T_LIBS})
  target_compile_definitions(${NAME} PRIVATE ${T_DEFINES})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  gtest_discover_tests(${NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}")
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
  set_tests_properties(fuzz.${NAME} PROPERTIES TIMEOUT 300 LABELS fuzz
    ENVIRONMENT "QV_PLATFORM_ROOT=${CMAKE_BINARY_DIR}/fuzz-root/${NAME}")
endfunction()
