# Every third-party library of the stack, found once and gathered into interface targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
# libcrypto: the SHA-1 of a downloaded package.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(Protobuf REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
# A gwpack built for this machine (GW_HOST_GWPACK) stands in for one built here where the build's
# own gwpack could not run or could not be built: a cross build, whose target has no yaml-cpp
# beside the host's (Debian's libyaml-cpp-dev is not multi-arch). Only gwpack needs yaml-cpp and
# OpenCC.
set(GW_HOST_GWPACK "" CACHE FILEPATH "gwpack built for the build machine, used instead of building it")
if(NOT GW_HOST_GWPACK)
  find_package(yaml-cpp REQUIRED)
endif()
# Only the tests use GoogleTest: a build without them needs none.
if(GW_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
find_package(benchmark QUIET)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
pkg_check_modules(SDL2_IMAGE REQUIRED IMPORTED_TARGET SDL2_image)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# libsodium: the Ed25519 signatures of published content and the SHA-256 of a package.
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(HTTPLIB IMPORTED_TARGET cpp-httplib)
# The usage-event collector stores events in SQLite; the app itself does not link it.
pkg_check_modules(SQLITE3 IMPORTED_TARGET sqlite3)
pkg_check_modules(LIBPQ IMPORTED_TARGET libpq)
# ICU breaks Thai lines in the engine and finds the characters of a name in the content tool.
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
# Xlib, where SDL draws into X11 windows: the window's name properties are set through it.
pkg_check_modules(X11 IMPORTED_TARGET x11)
if(NOT GW_HOST_GWPACK)
  pkg_check_modules(OPENCC REQUIRED IMPORTED_TARGET opencc)
endif()

add_library(gw_deps INTERFACE)
target_link_libraries(gw_deps INTERFACE
  PkgConfig::SDL2 PkgConfig::SDL2_TTF PkgConfig::SDL2_IMAGE PkgConfig::LIBZIP
  CURL::libcurl protobuf::libprotobuf nlohmann_json::nlohmann_json CLI11::CLI11
  ZLIB::ZLIB OpenSSL::Crypto PkgConfig::SODIUM Threads::Threads)
