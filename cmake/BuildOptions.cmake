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
set(KESTAV_DEPS_DIR "${CMAKE_CURRENT_LIST_DIR}/../.deps" CACHE PATH
    "Where scripts/install-deps.sh put the Windows zstd libraries")
# The reproducible-builds convention: a build made for a release sets
# SOURCE_DATE_EPOCH (seconds since 1970) and every time stamp it writes is that.
set(KESTAV_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}" CACHE STRING
    "Link time written into the Windows executables' headers (default: SOURCE_DATE_EPOCH at the first configure; empty: zero)")
set(KESTAV_WINDOWS_OPTIONS
    KESTAV_COMPANY_NAME KESTAV_PRODUCT_NAME KESTAV_FILE_DESCRIPTION
    KESTAV_LEGAL_COPYRIGHT KESTAV_MANIFEST_NAME KESTAV_DEPS_DIR KESTAV_SOURCE_DATE_EPOCH)
