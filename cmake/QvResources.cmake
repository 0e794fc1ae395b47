include_guard(GLOBAL)
# Resources: .rc scripts compiled by windres into .res data, embedded in a target as one byte array that the
# platform layer finds through the module (the exported function qv_module_resources). Scripts include the
# layer's own constants header <qv/rc.h>; windres runs the host's C preprocessor.
#
#   qv_add_resources(TARGET a.rc b.rc ... [DEPENDS files...])
#
# Headers a script includes are tracked through the preprocessor's dependency file; files it embeds
# (icons, bitmaps, data) go in DEPENDS.
#
# This file is also its own embedding script: cmake -P QvResources.cmake with QV_RES_OUT and QV_RES_IN.

if(CMAKE_SCRIPT_MODE_FILE)
  # Writes a C++ source that assembles the .res files given in QV_RES_IN (a ;-list) in one after another. The
  # assembler copies the bytes (.incbin), so the compiler never parses them as an array: a module with
  # megabytes of pictures compiles in well under a second.
  set(nbytes 0)
  set(incbins "")
  foreach(res IN LISTS QV_RES_IN)
    file(SIZE ${res} part)
    math(EXPR nbytes "${nbytes} + ${part}")
    string(REPLACE "\\" "\\\\" quoted "${res}")
    string(REPLACE "\"" "\\\"" quoted "${quoted}")
    string(APPEND incbins "    \"\\t.incbin \\\"${quoted}\\\"\\n\"\n")
  endforeach()
  # The data stays private to the module (a local symbol of this object); one exported function (the same
  # name in every module, which is fine for functions where it would not be for data) hands it out. A zero
  # byte follows the data, as the readers expect.
  file(WRITE ${QV_RES_OUT}.tmp
    "// Generated from ${QV_RES_IN}\n#include <cstddef>\n"
    "__asm__(\"\\t.pushsection .rodata.qv_module_resources,\\\"a\\\",@progbits\\n\"\n"
    "    \"\\t.balign 8\\n\"\n"
    "    \"qv_module_resource_data:\\n\"\n"
    "${incbins}"
    "    \"\\t.byte 0\\n\"\n"
    "    \"\\t.popsection\\n\");\n"
    "extern \"C\" __attribute__((visibility(\"hidden\"))) const unsigned char qv_module_resource_data[];\n"
    "extern \"C\" __attribute__((visibility(\"default\"), used)) const unsigned char *\n"
    "qv_module_resources(std::size_t *size) {\n  *size = ${nbytes};\n  return qv_module_resource_data;\n}\n")
  file(RENAME ${QV_RES_OUT}.tmp ${QV_RES_OUT})
  return()
endif()

find_program(QV_WINDRES NAMES x86_64-w64-mingw32-windres windres REQUIRED)
find_program(QV_CPP NAMES cpp REQUIRED)
set(QV_RES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
set(QV_RC_INCLUDE ${CMAKE_SOURCE_DIR}/platform/include)

function(qv_add_resources TARGET)
  cmake_parse_arguments(R "" "" "DEPENDS" ${ARGN})
  set(all_res "")
  foreach(rc IN LISTS R_UNPARSED_ARGUMENTS)
    get_filename_component(rc_abs ${rc} ABSOLUTE)
    get_filename_component(rc_name ${rc} NAME_WE)
    get_filename_component(rc_dir ${rc_abs} DIRECTORY)
    set(res ${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_res/${rc_name}.res)
    add_custom_command(OUTPUT ${res}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_res
      COMMAND ${QV_WINDRES} "--preprocessor=${QV_CPP}" --preprocessor-arg=-xc-header
              --preprocessor-arg=-DRC_INVOKED --preprocessor-arg=-MD --preprocessor-arg=-MF
              --preprocessor-arg=${res}.d --preprocessor-arg=-MT --preprocessor-arg=${res}
              -I ${QV_RC_INCLUDE} -I ${rc_dir} -O res -i ${rc_abs} -o ${res}
      WORKING_DIRECTORY ${rc_dir}
      DEPENDS ${rc_abs} ${R_DEPENDS} ${QV_RC_INCLUDE}/qv/rc.h
      DEPFILE ${res}.d
      COMMENT "windres ${rc}" VERBATIM)
    list(APPEND all_res ${res})
  endforeach()
  set(cpp ${CMAKE_CURRENT_BINARY_DIR}/${TARGET}_res/resources.cpp)
  add_custom_command(OUTPUT ${cpp}
    COMMAND ${CMAKE_COMMAND} "-DQV_RES_IN=${all_res}" -DQV_RES_OUT=${cpp} -P ${QV_RES_SCRIPT}
    DEPENDS ${all_res} ${QV_RES_SCRIPT}
    COMMENT "Embedding resources in ${TARGET}" VERBATIM)
  target_sources(${TARGET} PRIVATE ${cpp})
  # The source names the .res files, the assembler reads them: the object depends on them. Kept out of unity
  # batches (its asm label is file-local) and out of a test target's precompiled header (loading it would cost
  # seconds, the source needs nothing of it).
  set_source_files_properties(${cpp} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON
    OBJECT_DEPENDS "${all_res}")
  get_target_property(type ${TARGET} TYPE)
  if(type STREQUAL "EXECUTABLE")
    # The layer looks the array up with dlsym, which needs the program's symbol exported.
    set_target_properties(${TARGET} PROPERTIES ENABLE_EXPORTS ON)
  endif()
endfunction()
