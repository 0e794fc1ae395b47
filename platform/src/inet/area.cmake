# The internet functions make their transfers with libcurl, loaded at the first session (src/inet/session.cpp):
# only its headers are needed to build, and a process that makes no transfer never maps it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_CURL REQUIRED libcurl)
# The name to load is the soname of the library pkg-config would link.
set(qv_curl_soname libcurl.so.4)
find_library(qv_curl_library NAMES curl HINTS ${QV_CURL_LIBRARY_DIRS})
if(qv_curl_library AND CMAKE_OBJDUMP)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${qv_curl_library} OUTPUT_VARIABLE qv_curl_dynamic ERROR_QUIET)
  if(qv_curl_dynamic MATCHES "SONAME +([^ \n]+)")
    set(qv_curl_soname ${CMAKE_MATCH_1})
  endif()
endif()
target_include_directories(qvplatform SYSTEM PRIVATE ${QV_CURL_INCLUDE_DIRS})
set_property(SOURCE src/inet/session.cpp APPEND PROPERTY COMPILE_DEFINITIONS QV_CURL_SONAME="${qv_curl_soname}")
set_property(SOURCE src/inet/session.cpp APPEND PROPERTY COMPILE_OPTIONS ${QV_CURL_CFLAGS_OTHER})
# Its file-local handle names are short and common: compiled on its own.
qv_no_unity(src/inet/session.cpp)
