# The internet functions make their transfers with libcurl.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_CURL REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(qvplatform PRIVATE PkgConfig::QV_CURL)
# Its file-local handle names are short and common: compiled on its own.
qv_no_unity(src/inet/session.cpp)
