# Turns a GoogleTest listing (--gtest_list_tests) into ctest tests: one process per test suite, or one per test
# for an executable or suite that asks for it. Read by ctest through each test executable's include file, and by
# tests/support's check of the parsing.

# ctest reads this with no policies set; the functions keep the ones in force where they are defined.
cmake_policy(PUSH)
cmake_policy(VERSION 3.25)

# Parses LISTING into parallel lists: OUT_NAMES (ctest names), OUT_FILTERS (--gtest_filter values), OUT_COUNTS
# (tests each one runs). A suite is one process (filter "Suite.*") unless PER_TEST is set or the suite is one
# of PER_TEST_SUITES (their names as listed, e.g. "Inst/Params" or "Typed/0"); then every test is one.
# Disabled tests are left out of a suite's count (a suite's filter does not run them); a disabled suite or test
# of its own goes to OUT_DISABLED.
function(qv_parse_test_listing LISTING OUT_NAMES OUT_FILTERS OUT_COUNTS OUT_DISABLED)
  cmake_parse_arguments(P "PER_TEST" "" "PER_TEST_SUITES" ${ARGN})
  set(names "")
  set(filters "")
  set(counts "")
  set(disabled "")
  set(suite "")
  set(suite_tests 0)
  set(split OFF)
  # Parameter values and type names follow a '#' and may hold anything (';', brackets) that would split
  # or join CMake list items; the names before them cannot.
  string(REGEX REPLACE "  # [^\n]*" "" LISTING "${LISTING}")
  string(REPLACE "\n" ";" lines "${LISTING}")
  # The suite is closed at the next suite line and once more after the last line.
  list(APPEND lines "<end>")
  foreach(line IN LISTS lines)
    if(line MATCHES "^  ([^ ]+)")
      if(suite STREQUAL "")
        message(FATAL_ERROR "test '${CMAKE_MATCH_1}' outside a suite in the listing")
      endif()
      set(test "${CMAKE_MATCH_1}")
      if(split)
        list(APPEND names "${suite}.${test}")
        list(APPEND filters "${suite}.${test}")
        list(APPEND counts 1)
        if(suite MATCHES "^DISABLED_|/DISABLED_" OR test MATCHES "^DISABLED_")
          list(APPEND disabled "${suite}.${test}")
        endif()
      elseif(NOT test MATCHES "^DISABLED_")
        math(EXPR suite_tests "${suite_tests} + 1")
      endif()
    elseif(line MATCHES "^([^ ]+)\\.$" OR line STREQUAL "<end>")
      set(next "${CMAKE_MATCH_1}")
      if(line STREQUAL "<end>")
        set(next "")
      endif()
      if(NOT suite STREQUAL "" AND NOT split)
        # A suite of only disabled tests still gets a (disabled) test, so it is seen in ctest's summary.
        list(APPEND names "${suite}")
        list(APPEND filters "${suite}.*")
        if(suite_tests EQUAL 0)
          list(APPEND counts 1)
          list(APPEND disabled "${suite}")
        else()
          list(APPEND counts ${suite_tests})
          if(suite MATCHES "^DISABLED_|/DISABLED_")
            list(APPEND disabled "${suite}")
          endif()
        endif()
      endif()
      set(suite "${next}")
      set(suite_tests 0)
      set(split ${P_PER_TEST})
      if(suite IN_LIST P_PER_TEST_SUITES)
        set(split ON)
      endif()
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "unexpected line in the test listing: '${line}'")
    endif()
  endforeach()
  # A suite renamed or gone would otherwise silently run grouped again.
  foreach(want IN LISTS P_PER_TEST_SUITES)
    if(NOT "${want}." IN_LIST lines)
      message(FATAL_ERROR "PROCESS_PER_TEST_SUITES names '${want}', which the listing does not hold")
    endif()
  endforeach()
  set(${OUT_NAMES} "${names}" PARENT_SCOPE)
  set(${OUT_FILTERS} "${filters}" PARENT_SCOPE)
  set(${OUT_COUNTS} "${counts}" PARENT_SCOPE)
  set(${OUT_DISABLED} "${disabled}" PARENT_SCOPE)
endfunction()

# Adds the tests of one executable from its listing file, named "executable:Suite" (or "executable:Suite.Test"):
# a suite name may be used by more than one executable. TIMEOUT bounds one test; a suite gets it once per test
# it runs. Sets OUT_NAMES to the ctest names so the caller can give them the executable's other properties.
# A listing not yet written (the executable not built) gives one test that fails and says so.
function(qv_add_listed_tests EXECUTABLE LIST_FILE TIMEOUT WORKING_DIRECTORY OUT_NAMES)
  get_filename_component(exe_name "${EXECUTABLE}" NAME)
  if(NOT EXISTS "${LIST_FILE}")
    add_test(${exe_name}_NOT_BUILT ${exe_name}_NOT_BUILT)
    set(${OUT_NAMES} "" PARENT_SCOPE)
    return()
  endif()
  file(READ "${LIST_FILE}" listing)
  qv_parse_test_listing("${listing}" names filters counts disabled ${ARGN})
  set(i 0)
  set(ctest_names "")
  foreach(name IN LISTS names)
    list(GET filters ${i} filter)
    list(GET counts ${i} count)
    math(EXPR i "${i} + 1")
    math(EXPR timeout "${TIMEOUT} * ${count}")
    set(ctest_name "${exe_name}:${name}")
    list(APPEND ctest_names "${ctest_name}")
    add_test("${ctest_name}" "${EXECUTABLE}" "--gtest_filter=${filter}")
    set_tests_properties("${ctest_name}" PROPERTIES TIMEOUT ${timeout} WORKING_DIRECTORY "${WORKING_DIRECTORY}")
    if(name IN_LIST disabled)
      set_tests_properties("${ctest_name}" PROPERTIES DISABLED TRUE)
    endif()
  endforeach()
  set(${OUT_NAMES} "${ctest_names}" PARENT_SCOPE)
endfunction()

# Gives the tests NAMES of executable EXE the slot properties that follow (none for WAITS), except those of the
# suites in WAITING (a list): they mostly wait, so they hold no slot. A suite named there must be in the listing,
# or a rename would silently put it back on a slot.
function(qv_hold_cpu_slots NAMES EXE WAITING)
  set(slotted ${NAMES})
  foreach(suite IN LISTS WAITING)
    set(before ${slotted})
    list(FILTER slotted EXCLUDE REGEX "^${EXE}:${suite}(\\.|$)")
    if(before STREQUAL slotted)
      message(FATAL_ERROR "WAITING_SUITES names '${suite}', which ${EXE}'s listing does not hold")
    endif()
  endforeach()
  if(slotted AND ARGN)
    set_tests_properties(${slotted} PROPERTIES ${ARGN})
  endif()
endfunction()

cmake_policy(POP)
