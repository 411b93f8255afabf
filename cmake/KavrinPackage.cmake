# cpack -G DEB makes kavrin_<version>_<arch>.deb from the install above.
# Its dependencies are computed from the binaries (dpkg-shlibdeps); build the
# package from a tree configured with Debian's flags and CMAKE_INSTALL_PREFIX
# /usr (scripts/package does both).
set(CPACK_PACKAGE_NAME kavrin)
set(CPACK_PACKAGE_VENDOR "The Kavrin developers")
set(CPACK_PACKAGE_CONTACT "The Kavrin developers <maintainers@kavrin.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "download tool with a window and a command-line downloader")
# CPack writes this into its own configuration unescaped: no double quotes
# and no semicolons in it.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Kavrin downloads files over HTTP, HTTPS, FTP and FTPS, fast and intact:\n"
    "several connections when the server allows it, pause and continue (also\n"
    "after a restart), retries after network faults, and a file gets its final\n"
    "name only when complete. The window takes thunder:// links from the\n"
    "desktop, and kavrin-get does the same from the command line.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kavrin.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
