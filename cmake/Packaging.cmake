# `cpack -G DEB` in the build tree: a Debian package of what `cmake --install`
# puts under a prefix, laid out for /usr:
#   /usr/bin/kestav-onefile
#   /usr/share/kestav-onefile/kestav-launcher.exe
#   /usr/share/kestav-onefile/cmake/mingw-w64-x86_64.cmake   (toolchain file)
#   /usr/lib/cmake/KestavOnefile/
#   /usr/share/man/man1/kestav-onefile.1.gz     (help2man, from --help)
#   /usr/share/doc/kestav-onefile/copyright      (machine-readable)
#   /usr/share/doc/kestav-onefile/changelog.gz
# The packer finds the stub at ../share/kestav-onefile/ from itself and the
# CMake package finds both from its own folder, so the /usr layout needs
# nothing of its own.

# Debian's tools take the maintainer from DEBFULLNAME and DEBEMAIL.
if(DEFINED ENV{DEBEMAIL})
  set(_kestav_maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  string(STRIP "${_kestav_maintainer}" _kestav_maintainer)
else()
  set(_kestav_maintainer "The kestav-onefile developers <kestav-onefile@example.org>")
endif()
# A build tree configured before kept the former default, an address on
# localhost that Debian's tools refuse.
if(KESTAV_PACKAGE_MAINTAINER STREQUAL "The kestav-onefile developers <kestav-onefile@localhost>")
  unset(KESTAV_PACKAGE_MAINTAINER CACHE)
endif()
set(KESTAV_PACKAGE_MAINTAINER "${_kestav_maintainer}" CACHE STRING
    "Maintainer of the Debian package, \"Name <address>\" (default: DEBFULLNAME <DEBEMAIL> at the first configure)")
if(NOT KESTAV_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$")
  message(FATAL_ERROR "KESTAV_PACKAGE_MAINTAINER is \"Name <address>\", not \"${KESTAV_PACKAGE_MAINTAINER}\"")
endif()

# The date of this version's changelog entry, and of the man page unless
# KESTAV_SOURCE_DATE_EPOCH gives another: fixed, so that the package is the
# same whenever it is built.
set(_kestav_release_epoch 1798675200)  # 2026-12-31
# string(TIMESTAMP) tells the time of SOURCE_DATE_EPOCH when it is set.
set(_kestav_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${_kestav_release_epoch}")
string(TIMESTAMP KESTAV_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
if(_kestav_saved_epoch STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  set(ENV{SOURCE_DATE_EPOCH} "${_kestav_saved_epoch}")
endif()
set(_kestav_man_epoch "${_kestav_release_epoch}")
if(KESTAV_SOURCE_DATE_EPOCH)
  set(_kestav_man_epoch "${KESTAV_SOURCE_DATE_EPOCH}")
endif()

set(_kestav_packaging "${CMAKE_SOURCE_DIR}/packaging")
set(_kestav_doc "${CMAKE_BINARY_DIR}/doc")
configure_file("${_kestav_packaging}/changelog.in" "${_kestav_doc}/changelog" @ONLY)
set(_kestav_documents "${_kestav_doc}/changelog.gz")
add_custom_command(OUTPUT "${_kestav_doc}/changelog.gz"
    COMMAND gzip -9nkf "${_kestav_doc}/changelog"
    DEPENDS "${_kestav_doc}/changelog"
    COMMENT "Compressing the changelog" VERBATIM)

# The man page, made from the packer's own --help (with every command's)
# and --version.
find_program(KESTAV_HELP2MAN help2man)
if(KESTAV_HELP2MAN)
  set(_kestav_man "${_kestav_doc}/kestav-onefile.1")
  add_custom_command(OUTPUT "${_kestav_man}.gz"
      COMMAND "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${_kestav_man_epoch}"
              "KESTAV_MAN_TOOL=$<TARGET_FILE:kestav-onefile>"
              "${KESTAV_HELP2MAN}" --no-info --no-discard-stderr
              "--name=pack a Windows application folder into one Windows executable"
              "--output=${_kestav_man}" "${_kestav_packaging}/help_for_man.sh"
      COMMAND gzip -9nf "${_kestav_man}"
      DEPENDS kestav-onefile "${_kestav_packaging}/help_for_man.sh"
      COMMENT "Writing the man page kestav-onefile.1 with help2man" VERBATIM)
  list(APPEND _kestav_documents "${_kestav_man}.gz")
  install(FILES "${_kestav_man}.gz" DESTINATION share/man/man1)
else()
  message(WARNING "help2man not found (scripts/install-deps.sh installs it): the package has no man page")
endif()
add_custom_target(kestav_documents ALL DEPENDS ${_kestav_documents})
install(FILES "${_kestav_packaging}/copyright" "${_kestav_doc}/changelog.gz"
        DESTINATION share/doc/kestav-onefile)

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
