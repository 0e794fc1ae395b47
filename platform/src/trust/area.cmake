# Code signatures are checked with OpenSSL's libcrypto, loaded at the first signature call; the Setup API reads
# cabinets with libmspack (linked: it costs a process start almost nothing).
qv_load_on_first_use(libcrypto src/trust/verify_trust.cpp QV_CRYPTO_SONAME libcrypto.so.3)
pkg_check_modules(QV_TRUST_DEPS REQUIRED IMPORTED_TARGET libmspack)
target_link_libraries(qvplatform PRIVATE PkgConfig::QV_TRUST_DEPS)
