# Deliverables: shared objects named exactly as the system names them (QVPDRJ1U.DLL, ...), all in the
# driver folder, linked against the platform library and never against each other.

function(qv_add_deliverable NAME)
  cmake_parse_arguments(D "" "TWIN_2012" "SOURCES;LIBS;DEFINES;INCLUDES" ${ARGN})
  if(NOT D_TWIN_2012)
    qv_deliverable_target(${NAME} SOURCES ${D_SOURCES} LIBS ${D_LIBS} DEFINES ${D_DEFINES} INCLUDES ${D_INCLUDES})
    return()
  endif()
  # A deliverable with a 2012 twin (TWIN_2012 <name>): the same sources built once more with QV_GEN_2012=1.
  # Only the sources that name QV_GEN_2012 or QV_DELIVERABLE_NAME are compiled twice; the rest are compiled
  # once into an object library both link. Those shared sources see both names poisoned, so one that comes to
  # depend on them through a header fails to build instead of silently serving one generation: name
  # QV_GEN_2012 in that source (a comment is enough) and re-run cmake.
  set(shared "")
  set(own "")
  foreach(src IN LISTS D_SOURCES)
    get_filename_component(path ${src} ABSOLUTE)
    file(STRINGS ${path} hits REGEX "QV_GEN_2012|QV_DELIVERABLE_NAME" LIMIT_COUNT 1)
    if(hits)
      list(APPEND own ${src})
    else()
      list(APPEND shared ${src})
    endif()
  endforeach()
  set(objects "")
  if(shared)
    add_library(${NAME}_shared OBJECT ${shared})
    target_link_libraries(${NAME}_shared PRIVATE qvplatform ${D_LIBS})
    target_compile_definitions(${NAME}_shared PRIVATE ${D_DEFINES})
    target_include_directories(${NAME}_shared PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${D_INCLUDES})
    target_compile_options(${NAME}_shared PRIVATE -include ${QV_GEN_SHARED_HEADER})
    set(objects $<TARGET_OBJECTS:${NAME}_shared>)
  endif()
  qv_deliverable_target(${NAME} SOURCES ${own} ${objects} LIBS ${D_LIBS} DEFINES ${D_DEFINES}
    INCLUDES ${D_INCLUDES})
  qv_deliverable_target(${D_TWIN_2012} SOURCES ${own} ${objects} LIBS ${D_LIBS} DEFINES ${D_DEFINES} QV_GEN_2012=1
    INCLUDES ${D_INCLUDES})
endfunction()

set(QV_GEN_SHARED_HEADER ${CMAKE_CURRENT_LIST_DIR}/qv_generation_shared.h)

function(qv_deliverable_target NAME)
  cmake_parse_arguments(D "" "" "SOURCES;LIBS;DEFINES;INCLUDES" ${ARGN})
  add_library(${NAME} SHARED ${D_SOURCES})
  set_target_properties(${NAME} PROPERTIES
    PREFIX "" SUFFIX ".DLL" OUTPUT_NAME ${NAME}
    LIBRARY_OUTPUT_DIRECTORY ${QV_DRIVER_DIR})
  target_link_libraries(${NAME} PRIVATE qvplatform ${D_LIBS})
  target_compile_definitions(${NAME} PRIVATE QV_DELIVERABLE_NAME="${NAME}" ${D_DEFINES})
  target_include_directories(${NAME} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${D_INCLUDES})
  # Bind our own symbols inside the module, as a Windows DLL does, so that two modules exporting the same
  # driver entry name never call into each other.
  target_link_options(${NAME} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
  set_property(GLOBAL APPEND PROPERTY QV_DELIVERABLES ${NAME})
endfunction()

function(qv_add_program NAME)
  cmake_parse_arguments(D "" "" "SOURCES;LIBS;DEFINES" ${ARGN})
  add_executable(${NAME} ${D_SOURCES})
  target_link_libraries(${NAME} PRIVATE qvplatform ${D_LIBS})
  target_compile_definitions(${NAME} PRIVATE ${D_DEFINES})
  set_property(GLOBAL APPEND PROPERTY QV_DELIVERABLES ${NAME})
endfunction()

# A deliverable finds its siblings at run time; linking one into another is a build error.
function(qv_check_deliverable_links)
  get_property(all GLOBAL PROPERTY QV_DELIVERABLES)
  foreach(t IN LISTS all)
    get_target_property(libs ${t} LINK_LIBRARIES)
    set(seen "")
    set(queue ${libs})
    while(queue)
      list(POP_FRONT queue lib)
      if(lib IN_LIST seen OR NOT TARGET ${lib})
        continue()
      endif()
      list(APPEND seen ${lib})
      if(lib IN_LIST all)
        message(FATAL_ERROR "deliverable ${t} links deliverable ${lib}; load it at run time instead")
      endif()
      get_target_property(type ${lib} TYPE)
      if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY" OR type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(more ${lib} INTERFACE_LINK_LIBRARIES)
        if(more)
          list(APPEND queue ${more})
        endif()
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
          get_target_property(more ${lib} LINK_LIBRARIES)
          if(more)
            list(APPEND queue ${more})
          endif()
        endif()
      endif()
    endwhile()
  endforeach()
endfunction()
