# Code signatures are checked with OpenSSL; the Setup API reads cabinets with libmspack.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_TRUST_DEPS REQUIRED IMPORTED_TARGET libcrypto libmspack)
target_link_libraries(qvplatform PRIVATE PkgConfig::QV_TRUST_DEPS)
