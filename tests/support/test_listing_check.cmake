# Checks how a GoogleTest listing becomes ctest tests: run with `cmake -P`. With -D ERROR_CASE=<n> it parses one
# bad input, which must fail.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/QvTestSuites.cmake)

# title, listing, options, the error it must give
function(bad_listing index title listing options message)
  if(DEFINED ERROR_CASE)
    if(ERROR_CASE EQUAL index)
      qv_parse_test_listing("${listing}" names filters counts disabled ${options})
    endif()
    return()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -D ERROR_CASE=${index} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(result EQUAL 0)
    message(SEND_ERROR "${title}: accepted")
  elseif(NOT err MATCHES "${message}")
    message(SEND_ERROR "${title}: failed without '${message}':\n${err}")
  endif()
endfunction()

bad_listing(0 "stray output before the listing" "Running main()\nA.\n  x\n" "" "unexpected line in the test listing")
bad_listing(1 "test before any suite" "  x\nA.\n  y\n" "" "outside a suite")
bad_listing(2 "split suite not listed" "A.\n  x\n" "PER_TEST_SUITES;Gone" "names 'Gone', which the listing does not hold")
if(DEFINED ERROR_CASE)
  return()
endif()

# title, listing, options; then the ctest names, filters, test counts and disabled names it must give
function(listing title listing options want_names want_filters want_counts want_disabled)
  qv_parse_test_listing("${listing}" names filters counts disabled ${options})
  foreach(what names filters counts disabled)
    if(NOT "${${what}}" STREQUAL "${want_${what}}")
      message(SEND_ERROR "${title}: ${what} '${${what}}', want '${want_${what}}'")
    endif()
  endforeach()
endfunction()

listing("suites" "A.\n  x\n  y\nB.\n  z\n" "" "A;B" "A.*;B.*" "2;1" "")
listing("parameterised, values holding list and bracket characters"
  "Inst/P.\n  T/0  # GetParam() = [1;\n  T/1  # GetParam() = \"a]\\\"\nQ.\n  t\n" ""
  "Inst/P;Q" "Inst/P.*;Q.*" "2;1" "")
listing("typed, one process per type"
  "Ty/0.  # TypeParam = int\n  t\n  u\nTy/1.  # TypeParam = std::vector<int, std::allocator<int> >\n  t\n  u\n" ""
  "Ty/0;Ty/1" "Ty/0.*;Ty/1.*" "2;2" "")
listing("a disabled test is not counted" "A.\n  x\n  DISABLED_y\n" "" "A" "A.*" "1" "")
listing("disabled suite, suite of disabled tests only" "DISABLED_S.\n  x\nD.\n  DISABLED_x\nOk.\n  x\n" ""
  "DISABLED_S;D;Ok" "DISABLED_S.*;D.*;Ok.*" "1;1;1" "DISABLED_S;D")
listing("process per test" "A.\n  x\n  DISABLED_y\nInst/P.\n  T/0  # GetParam() = 1\n" "PER_TEST"
  "A.x;A.DISABLED_y;Inst/P.T/0" "A.x;A.DISABLED_y;Inst/P.T/0" "1;1;1" "A.DISABLED_y")
listing("process per test for named suites only" "A.\n  x\n  y\nTy/1.  # TypeParam = int\n  t\n  u\nB.\n  z\n"
  "PER_TEST_SUITES;Ty/1" "A;Ty/1.t;Ty/1.u;B" "A.*;Ty/1.t;Ty/1.u;B.*" "2;1;1;1" "")
listing("empty listing" "" "" "" "" "" "")
