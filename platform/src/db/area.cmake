# The SQLite service links the system's libsqlite3.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
target_link_libraries(qvplatform PRIVATE PkgConfig::QV_SQLITE3)
