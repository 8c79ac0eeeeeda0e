# CMake package of kestav-onefile, installed with the tool:
#
#   find_package(KestavOnefile 1.3 REQUIRED)
#   kestav_add_onefile(TARGET name APP_DIR dir MAIN rel [OUTPUT file] [LEVEL n] [CACHE])
#
# kestav_add_onefile adds a target, built by default, that packs APP_DIR
# (relative paths are taken from the current source directory) into one
# Windows executable, OUTPUT (default: name.exe in the current binary
# directory), with MAIN (relative to APP_DIR) as the program it starts. The
# executable is packed again whenever a file below APP_DIR changes. CACHE
# packs it in the cached mode (pack --cache).
#
# Everything is found relative to this file, so the install prefix may be
# moved: PREFIX/lib/cmake/KestavOnefile/ -> PREFIX/bin/kestav-onefile and
# PREFIX/share/kestav-onefile/kestav-launcher.exe.
get_filename_component(_kestav_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET KestavOnefile::kestav-onefile)
  add_executable(KestavOnefile::kestav-onefile IMPORTED)
  set_target_properties(KestavOnefile::kestav-onefile PROPERTIES
      IMPORTED_LOCATION "${_kestav_prefix}/bin/kestav-onefile")
endif()
set(KESTAV_ONEFILE_EXECUTABLE "${_kestav_prefix}/bin/kestav-onefile")
set(KESTAV_ONEFILE_STUB "${_kestav_prefix}/share/kestav-onefile/kestav-launcher.exe")
foreach(_kestav_file IN ITEMS "${KESTAV_ONEFILE_EXECUTABLE}" "${KESTAV_ONEFILE_STUB}")
  if(NOT EXISTS "${_kestav_file}")
    set(KestavOnefile_FOUND FALSE)
    set(KestavOnefile_NOT_FOUND_MESSAGE "missing ${_kestav_file}")
    return()
  endif()
endforeach()

function(kestav_add_onefile)
  cmake_parse_arguments(ARG "CACHE" "TARGET;APP_DIR;MAIN;OUTPUT;LEVEL" "" ${ARGN})
  foreach(_required TARGET APP_DIR MAIN)
    if(NOT ARG_${_required})
      message(FATAL_ERROR "kestav_add_onefile: ${_required} is required")
    endif()
  endforeach()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kestav_add_onefile: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  get_filename_component(_app "${ARG_APP_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_OUTPUT)
    get_filename_component(_output "${ARG_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  else()
    set(_output "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}.exe")
  endif()
  set(_level)
  if(DEFINED ARG_LEVEL)
    set(_level --level "${ARG_LEVEL}")
  endif()
  set(_cache)
  if(ARG_CACHE)
    set(_cache --cache)
  endif()
  file(GLOB_RECURSE _inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false "${_app}/*")
  add_custom_command(OUTPUT "${_output}"
      COMMAND KestavOnefile::kestav-onefile pack "${_app}" -o "${_output}" --main "${ARG_MAIN}"
              --stub "${KESTAV_ONEFILE_STUB}" ${_level} ${_cache} --quiet
      DEPENDS ${_inputs} "${KESTAV_ONEFILE_STUB}"
      COMMENT "Packing ${ARG_APP_DIR} into ${ARG_TARGET}"
      VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS "${_output}")
endfunction()
