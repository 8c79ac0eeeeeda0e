# The packages for users without a Debian system, each a target of its own:
#   cmake --build BUILD --target npm-package
#       BUILD/kestav-onefile-<npm version>.tgz, made by `npm pack`:
#         package/bin/kestav-onefile.js          the npm bin entry
#         package/lib/                           the JavaScript API and its types
#         package/native/bin/kestav-onefile      the static Linux packer
#         package/native/bin/kestav-onefile.exe  the Windows packer
#         package/native/share/kestav-onefile/kestav-launcher.exe
#         package/README.md, package/copyright, package/package.json
#   cmake --build BUILD --target windows-zip
#       BUILD/kestav-onefile-<version>-windows-x64.zip:
#         kestav-onefile-<version>-windows-x64/bin/kestav-onefile.exe
#         kestav-onefile-<version>-windows-x64/share/kestav-onefile/kestav-launcher.exe
#         kestav-onefile-<version>-windows-x64/README.md, copyright.txt
# Both lay the packers out as an install prefix: the stub is in the first
# place a packer looks (../share/kestav-onefile/ from itself), so no stub of
# the folder the package is unpacked into can come before its own.
set(KESTAV_WINDOWS_PACKER "${KESTAV_WINDOWS_BINARY_DIR}/bin/kestav-onefile.exe")
set(_kestav_packaging "${CMAKE_SOURCE_DIR}/packaging")
set(_kestav_standalone "${CMAKE_BINARY_DIR}/standalone")

# The copyright file of both: their own paragraphs over the license texts
# of the Debian package's copyright file (the paragraphs from its first
# stand-alone License paragraph on), with the GPL's text named by its address
# instead of by a path on a Debian system.
file(READ "${_kestav_packaging}/copyright" _kestav_debian_copyright)
string(FIND "${_kestav_debian_copyright}" "\n\nLicense: kestav-onefile\n" _kestav_licenses_at)
if(_kestav_licenses_at EQUAL -1)
  message(FATAL_ERROR "packaging/copyright has no stand-alone 'License: kestav-onefile' paragraph")
endif()
math(EXPR _kestav_licenses_at "${_kestav_licenses_at} + 2")
string(SUBSTRING "${_kestav_debian_copyright}" ${_kestav_licenses_at} -1 KESTAV_LICENSE_PARAGRAPHS)
string(REPLACE "On Debian systems, the complete text of the GNU General Public License\n version 3 is in /usr/share/common-licenses/GPL-3."
               "The complete text of the GNU General Public License version 3 is at\n https://www.gnu.org/licenses/gpl-3.0.txt."
               KESTAV_LICENSE_PARAGRAPHS "${KESTAV_LICENSE_PARAGRAPHS}")
string(STRIP "${KESTAV_LICENSE_PARAGRAPHS}" KESTAV_LICENSE_PARAGRAPHS)
execute_process(COMMAND getconf GNU_LIBC_VERSION OUTPUT_VARIABLE KESTAV_GLIBC_VERSION
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(NOT KESTAV_GLIBC_VERSION)
  set(KESTAV_GLIBC_VERSION "glibc")
endif()
set(KESTAV_STANDALONE_COPYRIGHT "${_kestav_standalone}/copyright")
configure_file("${_kestav_packaging}/copyright-standalone.in" "${KESTAV_STANDALONE_COPYRIGHT}" @ONLY)

# Stripped copies of the packers: symbols are of no use to a user, and the
# bytes they write are the same. strip writes the time into a PE header
# (TimeDateStamp) unless SOURCE_DATE_EPOCH is set: it is given the link's
# own, KESTAV_SOURCE_DATE_EPOCH or zero.
set(_kestav_strip_epoch 0)
if(KESTAV_SOURCE_DATE_EPOCH)
  set(_kestav_strip_epoch "${KESTAV_SOURCE_DATE_EPOCH}")
endif()
find_program(KESTAV_MINGW_STRIP x86_64-w64-mingw32-strip)
if(NOT CMAKE_STRIP OR NOT KESTAV_MINGW_STRIP)
  message(FATAL_ERROR "strip and x86_64-w64-mingw32-strip are needed for the npm package and the zip")
endif()
set(KESTAV_STRIPPED_WINDOWS_PACKER "${_kestav_standalone}/kestav-onefile.exe")
add_custom_command(OUTPUT "${KESTAV_STRIPPED_WINDOWS_PACKER}"
    COMMAND "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${_kestav_strip_epoch}"
            "${KESTAV_MINGW_STRIP}" --strip-all -o "${KESTAV_STRIPPED_WINDOWS_PACKER}" "${KESTAV_WINDOWS_PACKER}"
    DEPENDS kestav_windows "${KESTAV_WINDOWS_PACKER}"
    COMMENT "Stripping the Windows packer" VERBATIM)

# The zip, from the same inputs on any machine: fixed times (the man page's,
# KESTAV_SOURCE_DATE_EPOCH or the release date), sorted entries.
set(_kestav_zip_root "kestav-onefile-${KESTAV_VERSION}-windows-x64")
find_program(KESTAV_BUILD_PYTHON NAMES python3 REQUIRED)
add_custom_command(OUTPUT "${KESTAV_WINDOWS_ZIP}"
    COMMAND "${KESTAV_BUILD_PYTHON}" "${_kestav_packaging}/write_zip.py" "${KESTAV_WINDOWS_ZIP}" "${_kestav_man_epoch}"
            "${_kestav_zip_root}/bin/kestav-onefile.exe=${KESTAV_STRIPPED_WINDOWS_PACKER}"
            "${_kestav_zip_root}/share/kestav-onefile/kestav-launcher.exe=${KESTAV_STUB}"
            "${_kestav_zip_root}/README.md=${CMAKE_SOURCE_DIR}/README.md"
            "${_kestav_zip_root}/copyright.txt=${KESTAV_STANDALONE_COPYRIGHT}"
    DEPENDS "${_kestav_packaging}/write_zip.py" "${KESTAV_STRIPPED_WINDOWS_PACKER}" kestav_windows "${KESTAV_STUB}"
            "${CMAKE_SOURCE_DIR}/README.md" "${KESTAV_STANDALONE_COPYRIGHT}"
    COMMENT "Writing ${_kestav_zip_root}.zip" VERBATIM)
add_custom_target(windows-zip DEPENDS "${KESTAV_WINDOWS_ZIP}")

# The project's fourth number must be 0 for an npm version.
if(NOT PROJECT_VERSION_TWEAK EQUAL 0)
  add_custom_target(npm-package
      COMMAND "${CMAKE_COMMAND}" -E echo "the version ${KESTAV_VERSION} has no npm form (major.minor.patch)"
      COMMAND "${CMAKE_COMMAND}" -E false)
  return()
endif()
find_program(KESTAV_NPM npm)
if(NOT KESTAV_NPM OR NOT KESTAV_STATIC_PACKER_TARGET)
  add_custom_target(npm-package
      COMMAND "${CMAKE_COMMAND}" -E echo
              "the npm package needs npm and the static packer (scripts/install-deps.sh installs both)"
      COMMAND "${CMAKE_COMMAND}" -E false)
  return()
endif()

set(_kestav_npm_sources
    bin/kestav-onefile.js lib/index.js lib/index.mjs lib/index.d.ts lib/packer.js)
list(TRANSFORM _kestav_npm_sources PREPEND "${_kestav_packaging}/npm/" OUTPUT_VARIABLE _kestav_npm_inputs)
configure_file("${_kestav_packaging}/npm/package.json.in" "${_kestav_standalone}/package.json" @ONLY)
set(_kestav_stage "${_kestav_standalone}/npm")
set(_kestav_native "${_kestav_stage}/native")
add_custom_command(OUTPUT "${KESTAV_NPM_PACKAGE}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${_kestav_stage}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${_kestav_native}/bin" "${_kestav_native}/share/kestav-onefile"
            "${_kestav_stage}/bin" "${_kestav_stage}/lib"
    COMMAND "${CMAKE_COMMAND}" -E copy "${_kestav_packaging}/npm/bin/kestav-onefile.js" "${_kestav_stage}/bin/"
    COMMAND "${CMAKE_COMMAND}" -E copy
            "${_kestav_packaging}/npm/lib/index.js" "${_kestav_packaging}/npm/lib/index.mjs"
            "${_kestav_packaging}/npm/lib/index.d.ts" "${_kestav_packaging}/npm/lib/packer.js" "${_kestav_stage}/lib/"
    COMMAND "${CMAKE_COMMAND}" -E copy "${_kestav_standalone}/package.json" "${CMAKE_SOURCE_DIR}/README.md"
            "${KESTAV_STANDALONE_COPYRIGHT}" "${_kestav_stage}/"
    COMMAND "${CMAKE_STRIP}" --strip-all -o "${_kestav_native}/bin/kestav-onefile"
            "$<TARGET_FILE:${KESTAV_STATIC_PACKER_TARGET}>"
    COMMAND "${CMAKE_COMMAND}" -E copy "${KESTAV_STRIPPED_WINDOWS_PACKER}" "${_kestav_native}/bin/"
    COMMAND "${CMAKE_COMMAND}" -E copy "${KESTAV_STUB}" "${_kestav_native}/share/kestav-onefile/"
    # npm keeps the executable bit of what it packs, and nothing else of the
    # modes: the packers and the bin entry are executable, the rest is not.
    COMMAND chmod -R a+rX,go-w "${_kestav_stage}"
    COMMAND chmod a+x "${_kestav_stage}/bin/kestav-onefile.js" "${_kestav_native}/bin/kestav-onefile"
            "${_kestav_native}/bin/kestav-onefile.exe"
    # A cache of its own in the build tree, so that npm writes nothing into
    # the user's home, and no registry: the package has no dependencies.
    COMMAND "${CMAKE_COMMAND}" -E env "npm_config_cache=${_kestav_standalone}/npm-cache"
            "${KESTAV_NPM}" pack --offline --ignore-scripts --silent --pack-destination "${CMAKE_BINARY_DIR}"
            "${_kestav_stage}"
    DEPENDS ${_kestav_npm_inputs} "${_kestav_standalone}/package.json" "${CMAKE_SOURCE_DIR}/README.md"
            "${KESTAV_STANDALONE_COPYRIGHT}" ${KESTAV_STATIC_PACKER_TARGET} "${KESTAV_STRIPPED_WINDOWS_PACKER}"
            kestav_windows "${KESTAV_STUB}"
    COMMENT "Writing the npm package kestav-onefile-${KESTAV_NPM_VERSION}.tgz" VERBATIM)
add_custom_target(npm-package DEPENDS "${KESTAV_NPM_PACKAGE}")
