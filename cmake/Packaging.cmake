# `cpack -G DEB` in the build tree: a Debian package of what `cmake --install`
# puts under a prefix (the packer, its launcher stub and the CMake package),
# laid out for /usr:
#   /usr/bin/kestav-onefile
#   /usr/share/kestav-onefile/kestav-launcher.exe
#   /usr/lib/cmake/KestavOnefile/
# The packer finds the stub at ../share/kestav-onefile/ from itself and the
# CMake package finds both from its own folder, so the /usr layout needs
# nothing of its own.
set(KESTAV_PACKAGE_MAINTAINER "The kestav-onefile developers <kestav-onefile@localhost>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_PACKAGE_NAME "kestav-onefile")
set(CPACK_PACKAGE_VERSION "${KESTAV_VERSION}")
set(CPACK_PACKAGE_VENDOR "${KESTAV_COMPANY_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "packs a multi-file Windows application into one Windows executable")
# Debian's extended description: lines of at most 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "kestav-onefile turns a Windows application folder (its main executable, DLLs\n"
    "and data files) into one 64-bit Windows executable, which extracts the\n"
    "application into a fresh temporary directory, runs it and removes it again.\n"
    "The packer runs natively and needs neither Windows nor a compiler. The\n"
    "package carries the prebuilt launcher stub and a CMake package with\n"
    "kestav_add_onefile().")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
# Strips the packer (install(TARGETS) only; the stub is installed as a file and
# keeps its bytes).
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTAV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "devel")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Depends is derived from the libraries the packer links against, by
# dpkg-shlibdeps (dpkg-dev), rather than written by hand.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
