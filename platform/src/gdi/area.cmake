# GDI draws with cairo, reads fonts through fontconfig and FreeType, and writes PNG with libpng.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_GDI_DEPS REQUIRED IMPORTED_TARGET cairo freetype2 fontconfig libpng)
target_link_libraries(qvplatform PRIVATE PkgConfig::QV_GDI_DEPS)
