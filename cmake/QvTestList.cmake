# Run right after a test executable links: writes its GoogleTest listing (--gtest_list_tests) to LIST. ctest's
# include file (cmake/QvTestSuites.cmake) turns it into tests when ctest starts, so the properties always come
# from the last configure and the executable runs only here. An executable that cannot list its tests fails
# its own build step.
cmake_minimum_required(VERSION 3.25)
foreach(var EXECUTABLE LIST TIMEOUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "QvTestList.cmake needs -D ${var}=...")
  endif()
endforeach()
execute_process(COMMAND "${EXECUTABLE}" --gtest_list_tests TIMEOUT ${TIMEOUT}
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} could not list its tests (${result}):\n${output}${errors}")
endif()
# Written only when it changed, so ctest's view of an unchanged executable keeps its date.
set(old "")
if(EXISTS "${LIST}")
  file(READ "${LIST}" old)
endif()
if(NOT old STREQUAL output)
  file(WRITE "${LIST}" "${output}")
endif()
