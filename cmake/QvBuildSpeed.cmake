include_guard(GLOBAL)
# What keeps the build fast (docs/ARCHITECTURE.md, "Build time"): unity batches for every target, shared
# precompiled headers for the tests, the fastest linker on the machine, light debug information where it only
# costs time, and no source compiled twice. Included before any target is made, so every target gets it.
#
# A source that cannot share a unity batch (clashing file-local names, macros it leaves behind) opts out with
# one line in the CMakeLists.txt that adds it to its target:
#   set_source_files_properties(clashing.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# and a whole target with set_target_properties(t PROPERTIES UNITY_BUILD OFF).

option(QV_UNITY_BUILD "Compile each target's sources in unity batches" ON)
set(QV_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")
set(QV_LINKER auto CACHE STRING "Linker: auto (mold, else lld, else the compiler's default), mold, lld or default")

set(CMAKE_UNITY_BUILD ${QV_UNITY_BUILD})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${QV_UNITY_BATCH_SIZE})

# The linker, chosen once at configure time.
include(CheckLinkerFlag)
set(qv_linker_candidates "")
if(QV_LINKER STREQUAL "auto")
  set(qv_linker_candidates mold lld)
elseif(NOT QV_LINKER STREQUAL "default")
  set(qv_linker_candidates ${QV_LINKER})
endif()
foreach(ld IN LISTS qv_linker_candidates)
  check_linker_flag(CXX -fuse-ld=${ld} QV_HAVE_LINKER_${ld})
  if(QV_HAVE_LINKER_${ld})
    add_link_options(-fuse-ld=${ld})
    message(STATUS "Linker: ${ld}")
    break()
  elseif(NOT QV_LINKER STREQUAL "auto")
    message(FATAL_ERROR "QV_LINKER=${QV_LINKER} but the compiler cannot link with it")
  endif()
endforeach()

# Debug sections are compressed in objects and linked files: the build tree takes a fraction of the disk, for
# little build time, and debuggers read them as they are.
option(QV_COMPRESS_DEBUG "Compress debug sections" ON)
if(QV_COMPRESS_DEBUG)
  include(CheckCXXCompilerFlag)
  check_cxx_compiler_flag(-gz=zlib QV_HAVE_COMPRESSED_DEBUG)
  check_linker_flag(CXX -Wl,--compress-debug-sections=zlib QV_HAVE_LINKER_COMPRESSED_DEBUG)
  if(QV_HAVE_COMPRESSED_DEBUG AND QV_HAVE_LINKER_COMPRESSED_DEBUG)
    add_compile_options(-gz=zlib)
    add_link_options(-Wl,--compress-debug-sections=zlib)
  endif()
endif()

# QV_DEBUG_INFO=-g1 keeps line tables only in every target: for trees nobody will debug, such as CI's, which go
# once their tests pass. Backtraces and sanitizer reports still name file and line; the default preset's product
# objects compile about a quarter faster. Empty keeps the build type's own (the default preset's full information).
set(QV_DEBUG_INFO "" CACHE STRING "Debug-information option for every target; empty keeps the build type's")
if(QV_DEBUG_INFO AND CMAKE_BUILD_TYPE MATCHES "Deb")
  add_compile_options(${QV_DEBUG_INFO})
endif()

# In a unity batch every source is an included file, so GCC takes a test fixture in an anonymous namespace for
# one in a header and warns; the warning means nothing there.
if(QV_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()

# qv_all_directories(OUT): every directory of the project, the top one first. For passes over all targets.
function(qv_all_directories OUT)
  set(all "")
  set(dirs ${CMAKE_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    list(APPEND all ${dir})
    get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subs})
  endwhile()
  set(${OUT} ${all} PARENT_SCOPE)
endfunction()

# qv_no_unity(a.cpp ...): those sources of the calling directory's targets compile on their own.
function(qv_no_unity)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# A static library is linked member by member: a deliverable takes only the objects whose symbols it needs. A
# source that defines exported entry points (QV_EXPORT, extern "C") must stay a member of its own, or a unity
# batch would drag its entry points into modules that define the same names themselves. Called once, after
# every target is made.
function(qv_keep_static_exports_apart)
  qv_all_directories(all_dirs)
  foreach(dir IN LISTS all_dirs)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t IN LISTS targets)
      get_target_property(type ${t} TYPE)
      if(NOT type STREQUAL "STATIC_LIBRARY")
        continue()
      endif()
      get_target_property(sources ${t} SOURCES)
      get_target_property(src_dir ${t} SOURCE_DIR)
      foreach(src IN LISTS sources)
        get_filename_component(path ${src} ABSOLUTE BASE_DIR ${src_dir})
        if(NOT path MATCHES "\\.(cpp|cc|cxx)$" OR NOT EXISTS ${path})
          continue()
        endif()
        file(STRINGS ${path} hits REGEX "QV_EXPORT|extern \"C\"" LIMIT_COUNT 1)
        if(hits)
          set_source_files_properties(${path} DIRECTORY ${dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
