# zstd as a static library for the host, with its worker threads, for the
# statically linked packer. Debian's own libzstd.a is built without worker
# threads (zstd's default for a static library): a packer linked with it
# compresses in one thread and, for a folder larger than one 8 MiB job,
# writes other bytes than the packer linked with libzstd.so. So it is built
# here, in the build tree, from the same Debian zstd source that
# scripts/install-deps.sh fetches for the Windows build, with the settings of
# Debian's shared library.
#
# Sets KESTAV_HOST_ZSTD_STATIC_LIBRARY (empty when there is no source) and
# the target kestav_zstd_host_static that builds it.
file(GLOB _kestav_zstd_tarballs "${KESTAV_DEPS_DIR}/zstd-source/libzstd_*.orig.tar.xz"
     "${KESTAV_DEPS_DIR}/zstd-source/libzstd_*.orig.tar.gz")
list(SORT _kestav_zstd_tarballs)
list(GET _kestav_zstd_tarballs 0 _kestav_zstd_default)
if(NOT _kestav_zstd_tarballs)
  set(_kestav_zstd_default "")
endif()
set(KESTAV_HOST_ZSTD_SOURCE "${_kestav_zstd_default}" CACHE FILEPATH
    "zstd's source tarball for the static packer's zstd (default: the one scripts/install-deps.sh keeps in KESTAV_DEPS_DIR/zstd-source)")
# A cache entry left from a deps folder that has gone since.
if(KESTAV_HOST_ZSTD_SOURCE AND NOT EXISTS "${KESTAV_HOST_ZSTD_SOURCE}")
  set(KESTAV_HOST_ZSTD_SOURCE "${_kestav_zstd_default}" CACHE FILEPATH "" FORCE)
endif()

set(KESTAV_HOST_ZSTD_STATIC_LIBRARY "")
if(KESTAV_HOST_ZSTD_SOURCE)
  include(ExternalProject)
  include(ProcessorCount)
  ProcessorCount(_kestav_jobs)
  if(_kestav_jobs EQUAL 0 OR _kestav_jobs GREATER 8)
    set(_kestav_jobs 8)
  endif()
  set(_kestav_zstd_tree "${CMAKE_BINARY_DIR}/zstd-host-static")
  set(KESTAV_HOST_ZSTD_STATIC_LIBRARY "${_kestav_zstd_tree}/lib/libzstd.a")
  ExternalProject_Add(kestav_zstd_host_static
    URL "${KESTAV_HOST_ZSTD_SOURCE}"
    SOURCE_DIR "${_kestav_zstd_tree}"
    DOWNLOAD_EXTRACT_TIMESTAMP OFF
    BUILD_IN_SOURCE ON
    CONFIGURE_COMMAND ""
    BUILD_COMMAND make -s -C lib -j${_kestav_jobs} libzstd.a-mt
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS "${KESTAV_HOST_ZSTD_STATIC_LIBRARY}")
endif()
