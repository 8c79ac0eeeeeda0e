# Options that both builds share. The host build forwards every one of them to
# the Windows build, so one configure sets them for the whole tree.
set(KESTAV_COMPANY_NAME "Kestav" CACHE STRING
    "Company name compiled into the launcher ({COMPANY}, CompanyName)")
set(KESTAV_PRODUCT_NAME "kestav-onefile" CACHE STRING
    "Product name compiled into the launcher ({PRODUCT}, ProductName, InternalName, OriginalFilename)")
set(KESTAV_FILE_DESCRIPTION "Single-file application launcher" CACHE STRING
    "FileDescription of the launcher's version information")
set(KESTAV_LEGAL_COPYRIGHT "Copyright (C) 2026 The kestav-onefile developers" CACHE STRING
    "LegalCopyright of the launcher's version information")
set(KESTAV_MANIFEST_NAME "Kestav.Onefile.Launcher" CACHE STRING
    "Assembly name in the launcher's application manifest")
# The install script's KESTAV_DEPS_DIR, when it is set, and its default otherwise.
if(DEFINED ENV{KESTAV_DEPS_DIR} AND NOT "$ENV{KESTAV_DEPS_DIR}" STREQUAL "")
  set(_kestav_deps "$ENV{KESTAV_DEPS_DIR}")
else()
  get_filename_component(_kestav_deps "${CMAKE_CURRENT_LIST_DIR}/../.deps" ABSOLUTE)
endif()
set(KESTAV_DEPS_DIR "${_kestav_deps}" CACHE PATH
    "Where scripts/install-deps.sh put the Windows zstd libraries (default: KESTAV_DEPS_DIR of the environment, or .deps)")
# The reproducible-builds convention: a build made for a release sets
# SOURCE_DATE_EPOCH (seconds since 1970) and every time stamp it writes is that.
set(KESTAV_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}" CACHE STRING
    "Link time written into the Windows executables' headers (default: SOURCE_DATE_EPOCH at the first configure; empty: zero)")
set(KESTAV_WINDOWS_OPTIONS
    KESTAV_COMPANY_NAME KESTAV_PRODUCT_NAME KESTAV_FILE_DESCRIPTION
    KESTAV_LEGAL_COPYRIGHT KESTAV_MANIFEST_NAME KESTAV_DEPS_DIR KESTAV_SOURCE_DATE_EPOCH)
