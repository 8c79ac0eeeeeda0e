# The cross-compiled build: the launcher stub, its unit and end-to-end tests,
# and the Windows-side test harness. Normally configured by the host build
# (cmake/HostBuild.cmake); it can also be configured on its own with
# -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/BuildOptions.cmake)
enable_testing()

set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
if(NOT KESTAV_WINEPREFIX)
  set(KESTAV_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/Wine.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR "${KESTAV_WINE_RUN}")

include(${CMAKE_CURRENT_LIST_DIR}/ZstdWindows.cmake)

# The link time in the header of every executable (TimeDateStamp) is the
# only thing of a build's moment that the linker writes: fixed to
# KESTAV_SOURCE_DATE_EPOCH, or zero, so that the same sources give the same
# stub, byte for byte, whenever and wherever they are built. The linker reads
# SOURCE_DATE_EPOCH itself; it is given here so that the build's own
# environment cannot change it.
if(KESTAV_SOURCE_DATE_EPOCH STREQUAL "")
  add_link_options(-Wl,--no-insert-timestamp)
elseif(KESTAV_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK
               "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${KESTAV_SOURCE_DATE_EPOCH}")
else()
  message(FATAL_ERROR "KESTAV_SOURCE_DATE_EPOCH (SOURCE_DATE_EPOCH) is a number of seconds, not "
                      "'${KESTAV_SOURCE_DATE_EPOCH}'")
endif()

# Compile settings of all launcher code: no exceptions, no RTTI, the Unicode
# entry point, and msvcrt's own printf family (mingw would otherwise put its
# own formatter behind printf, whose %ls differs from the system's).
add_library(kestav_launcher_flags INTERFACE)
target_compile_options(kestav_launcher_flags INTERFACE
    -fno-exceptions -fno-rtti -Wall -Wextra -municode)
target_compile_definitions(kestav_launcher_flags INTERFACE
    UNICODE _UNICODE __USE_MINGW_ANSI_STDIO=0 WIN32_LEAN_AND_MEAN)
target_include_directories(kestav_launcher_flags INTERFACE "${CMAKE_SOURCE_DIR}")

add_subdirectory(launcher/platform)
add_subdirectory(launcher/shared)
add_subdirectory(launcher/template)
add_subdirectory(launcher/extraction)
add_subdirectory(launcher/child)
add_subdirectory(launcher/cache)
add_subdirectory(launcher/resources)
# The packer, built for Windows too: kestav-onefile.exe beside the stub.
add_subdirectory(producer)

# The stub: every subsystem, the real platform adapters and the resources.
# The top room, the entry point and the two launch sequences, is compiled into
# the executable alone: no library and no test includes it.
add_executable(kestav-launcher WIN32
    launcher/main.cpp launcher/launch_sequence.cpp launcher/temporary_launch.cpp launcher/cached_launch.cpp)
target_link_libraries(kestav-launcher PRIVATE
    kestav_cache kestav_extraction kestav_child kestav_template kestav_shared kestav_platform
    kestav_resources kestav_zstd_decoder kestav_launcher_flags)
# A file alignment of one page lets a loader map every section, the payload
# resource included, straight from the file. Wine reads an image with a
# smaller alignment into private memory whole, so the payload would count
# twice against the launcher's memory.
target_link_options(kestav-launcher PRIVATE -municode -mwindows -static -s
    -Wl,--file-alignment,4096)

add_subdirectory(examples)
add_subdirectory(tests)
add_subdirectory(bench)
