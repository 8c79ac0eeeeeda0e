# How tests run Windows programs: through Wine, in the build tree's own prefix,
# with Wine's debug channels silenced. Both builds include this file so that
# they write the same wrapper for the same prefix.
find_program(KESTAV_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(KESTAV_WINE NAMES wine64 wine)
find_program(KESTAV_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(KESTAV_WINESERVER NAMES wineserver)
if(NOT KESTAV_WINE)
  message(WARNING "wine64 not found: the Windows-side tests cannot run")
endif()

set(KESTAV_WINE_RUN "${CMAKE_BINARY_DIR}/wine-run")
file(WRITE "${KESTAV_WINE_RUN}"
"#!/bin/sh
# Runs a Windows program under Wine in this build tree's prefix.
export WINEPREFIX='${KESTAV_WINEPREFIX}'
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='
exec '${KESTAV_WINE}' \"$@\"
")
file(CHMOD "${KESTAV_WINE_RUN}" PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Test fixture "wine", defined by the Windows build: its first test makes the
# prefix (about 8 s on first use), its last stops the prefix's wineserver.
# Every test that starts Wine, in either build, requires it.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  add_test(NAME wine_prefix_start COMMAND "${KESTAV_WINE_RUN}" cmd /c exit 0)
  set_tests_properties(wine_prefix_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  add_test(NAME wine_server_stop
           COMMAND sh -c "WINEPREFIX='${KESTAV_WINEPREFIX}' '${KESTAV_WINESERVER}' -k; true")
  set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine)
endif()
