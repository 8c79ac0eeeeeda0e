# zstd for the Windows build, as two imported libraries:
#   kestav_zstd_decoder  what the launcher links (decompression is all it needs)
#   kestav_zstd_full     with compression, for the Windows-side tests
# A zstd of the user's own (MSYS2, vcpkg, a cross build) is taken from
# KESTAV_ZSTD_WINDOWS_ROOT (a prefix with include/zstd.h and lib/libzstd.a) or
# from its CMake package; otherwise scripts/install-deps.sh builds both from
# Debian's zstd source into KESTAV_DEPS_DIR.
set(KESTAV_ZSTD_WINDOWS_ROOT "" CACHE PATH "Prefix of a zstd built for x86-64 Windows")

function(kestav_import_zstd target root)
  find_path(_inc_${target} zstd.h PATHS "${root}/include" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_library(_lib_${target} NAMES libzstd.a zstd_static zstd
               PATHS "${root}/lib" NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT _inc_${target} OR NOT _lib_${target})
    message(FATAL_ERROR "zstd for Windows not found in ${root}: run scripts/install-deps.sh "
                        "or set KESTAV_ZSTD_WINDOWS_ROOT")
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
      IMPORTED_LOCATION "${_lib_${target}}"
      INTERFACE_INCLUDE_DIRECTORIES "${_inc_${target}}")
endfunction()

if(KESTAV_ZSTD_WINDOWS_ROOT)
  kestav_import_zstd(kestav_zstd_decoder "${KESTAV_ZSTD_WINDOWS_ROOT}")
  kestav_import_zstd(kestav_zstd_full "${KESTAV_ZSTD_WINDOWS_ROOT}")
else()
  find_package(zstd CONFIG QUIET)
  if(TARGET zstd::libzstd_static)
    add_library(kestav_zstd_decoder INTERFACE)
    target_link_libraries(kestav_zstd_decoder INTERFACE zstd::libzstd_static)
    add_library(kestav_zstd_full INTERFACE)
    target_link_libraries(kestav_zstd_full INTERFACE zstd::libzstd_static)
  else()
    kestav_import_zstd(kestav_zstd_decoder "${KESTAV_DEPS_DIR}/zstd-windows/decoder")
    kestav_import_zstd(kestav_zstd_full "${KESTAV_DEPS_DIR}/zstd-windows/full")
  endif()
endif()
