# The native build: the packer, the host tests, and the cross-compiled Windows
# build of this same tree, driven as an ExternalProject so that one configure
# and one build produce everything.
include(${CMAKE_CURRENT_LIST_DIR}/BuildOptions.cmake)
include(ExternalProject)
enable_testing()

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)

# The packer and the host tests under AddressSanitizer and
# UndefinedBehaviorSanitizer: any report ends the program, so a test fails.
option(KESTAV_SANITIZE "Build the host code with -fsanitize=address,undefined" OFF)
if(KESTAV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
else()
  # Debian's hardening flags for what the package installs: checked libc
  # calls, and every symbol bound at start so that the GOT can be read-only.
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro,-z,now)
endif()

set(KESTAV_WINDOWS_BINARY_DIR "${CMAKE_BINARY_DIR}/windows")
# One Wine prefix per build tree, made on first use by the wine_prefix test
# fixture and shared by every Windows-side test of this tree.
set(KESTAV_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
set(KESTAV_STUB "${KESTAV_WINDOWS_BINARY_DIR}/bin/kestav-launcher.exe")
# What the targets npm-package and windows-zip write (cmake/StandalonePackages.cmake).
# npm's versions have three numbers.
set(KESTAV_NPM_VERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}")
set(KESTAV_NPM_PACKAGE "${CMAKE_BINARY_DIR}/kestav-onefile-${KESTAV_NPM_VERSION}.tgz")
set(KESTAV_WINDOWS_ZIP "${CMAKE_BINARY_DIR}/kestav-onefile-${KESTAV_VERSION}-windows-x64.zip")

set(_windows_args
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DKESTAV_WINEPREFIX=${KESTAV_WINEPREFIX})
foreach(_option IN LISTS KESTAV_WINDOWS_OPTIONS)
  list(APPEND _windows_args "-D${_option}=${${_option}}")
endforeach()
if(KESTAV_ZSTD_WINDOWS_ROOT)
  list(APPEND _windows_args "-DKESTAV_ZSTD_WINDOWS_ROOT=${KESTAV_ZSTD_WINDOWS_ROOT}")
endif()

ExternalProject_Add(kestav_windows
  SOURCE_DIR "${CMAKE_SOURCE_DIR}"
  BINARY_DIR "${KESTAV_WINDOWS_BINARY_DIR}"
  CMAKE_ARGS ${_windows_args}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS "${KESTAV_STUB}" "${KESTAV_WINDOWS_BINARY_DIR}/bin/kestav-onefile.exe")

# ctest in this tree runs the Windows build's tests too.
file(WRITE "${CMAKE_BINARY_DIR}/windows-tests.cmake"
     "subdirs(\"${KESTAV_WINDOWS_BINARY_DIR}\")\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES
             "${CMAKE_BINARY_DIR}/windows-tests.cmake")

include(${CMAKE_CURRENT_LIST_DIR}/Wine.cmake)

add_subdirectory(producer)
add_subdirectory(tests/checks)
add_subdirectory(fuzz)
add_subdirectory(tests/producer)
add_subdirectory(bench)

install(FILES "${KESTAV_STUB}" DESTINATION share/kestav-onefile)

# cpack -G DEB: a Debian package of the install rules above.
include(${CMAKE_CURRENT_LIST_DIR}/Packaging.cmake)
# The npm package and the Windows zip.
include(${CMAKE_CURRENT_LIST_DIR}/StandalonePackages.cmake)
