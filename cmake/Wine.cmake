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

# Wine's own start of a new process fails now and then while Linux lays out
# address spaces at random: the new process cannot map its shared user data
# ("failed to map the shared user data: c0000018") and CreateProcessW fails
# with 1359. Under a heavy parallel load that was about one start in 3000
# here; with the layout fixed, none in 20000. So the wrapper turns the
# randomisation off for Wine and everything it starts, where the kernel lets
# it; the Windows programs under test do not depend on it.
set(KESTAV_WINE_LAUNCH "'${KESTAV_WINE}'")
find_program(KESTAV_SETARCH NAMES setarch)
if(KESTAV_SETARCH)
  execute_process(COMMAND "${KESTAV_SETARCH}" "${CMAKE_HOST_SYSTEM_PROCESSOR}" -R true
                  RESULT_VARIABLE kestav_setarch_result OUTPUT_QUIET ERROR_QUIET)
  if(kestav_setarch_result EQUAL 0)
    set(KESTAV_WINE_LAUNCH "'${KESTAV_SETARCH}' ${CMAKE_HOST_SYSTEM_PROCESSOR} -R '${KESTAV_WINE}'")
  endif()
endif()

set(KESTAV_WINE_RUN "${CMAKE_BINARY_DIR}/wine-run")
file(WRITE "${KESTAV_WINE_RUN}"
"#!/bin/sh
# Runs a Windows program under Wine in this build tree's prefix, or in the
# prefix that KESTAV_WINE_PREFIX names (a test's own).
export WINEPREFIX='${KESTAV_WINEPREFIX}'
if [ -n \"\${KESTAV_WINE_PREFIX:-}\" ]; then export WINEPREFIX=\"\$KESTAV_WINE_PREFIX\"; fi
export WINEDEBUG=-all
# KESTAV_WINE_DLL_OVERRIDES: further overrides for one test (Wine reads them
# from the Unix environment, which every process it starts inherits).
export WINEDLLOVERRIDES=\"mscoree,mshtml=\${KESTAV_WINE_DLL_OVERRIDES:+;\$KESTAV_WINE_DLL_OVERRIDES}\"
# No window reaches a display unless a test names one in KESTAV_WINE_DISPLAY
# (its own Xvfb): a message box that nobody asked for then fails at once
# instead of waiting for a click.
if [ -n \"\${KESTAV_WINE_DISPLAY:-}\" ]; then export DISPLAY=\"\$KESTAV_WINE_DISPLAY\"; else unset DISPLAY; fi
exec ${KESTAV_WINE_LAUNCH} \"$@\"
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

  # Test fixture "wine_win10": a second prefix that reports Windows 10, for
  # the tests of code that differs by the system's version. A test that
  # requires it runs in that prefix (its ENVIRONMENT names it to wine-run)
  # and is told the version to expect.
  set(KESTAV_WINEPREFIX_WIN10 "${KESTAV_WINEPREFIX}-win10")
  set(KESTAV_WINE_WIN10_ENVIRONMENT "KESTAV_WINE_PREFIX=${KESTAV_WINEPREFIX_WIN10}"
      "KESTAV_EXPECT_WINDOWS_VERSION=10.0")
  add_test(NAME wine_win10_prefix_start
           COMMAND sh -c "KESTAV_WINE_PREFIX='${KESTAV_WINEPREFIX_WIN10}' '${KESTAV_WINE_RUN}' winecfg /v win10")
  set_tests_properties(wine_win10_prefix_start PROPERTIES FIXTURES_SETUP wine_win10 TIMEOUT 300)
  add_test(NAME wine_win10_server_stop
           COMMAND sh -c "WINEPREFIX='${KESTAV_WINEPREFIX_WIN10}' '${KESTAV_WINESERVER}' -k; true")
  set_tests_properties(wine_win10_server_stop PROPERTIES FIXTURES_CLEANUP wine_win10)
endif()
