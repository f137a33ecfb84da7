find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Test Svg WebEngineWidgets WebEngineQuick OpenGLWidgets)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# The X11 connection Qt opens, for a round trip to the display server.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
# The font configuration Qt reads, read ahead at start-up (platform/FontWarmUp.h).
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)

# Firebird client: Debian ships the headers in /usr/include/firebird and libfbclient.
find_path(FBCLIENT_INCLUDE_DIR firebird/Interface.h REQUIRED)
find_library(FBCLIENT_LIBRARY NAMES fbclient REQUIRED)
add_library(Firebird::fbclient UNKNOWN IMPORTED)
set_target_properties(Firebird::fbclient PROPERTIES
  IMPORTED_LOCATION ${FBCLIENT_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${FBCLIENT_INCLUDE_DIR})

if(CORVANA_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(CORVANA_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
