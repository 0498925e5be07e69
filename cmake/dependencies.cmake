# Every dependency is a Debian package (scripts/install-deps); nothing is downloaded.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(ZLIB REQUIRED)
find_package(ICU REQUIRED COMPONENTS uc i18n)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
find_package(X11 REQUIRED)
