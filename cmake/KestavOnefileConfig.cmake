# CMake package of kestav-onefile, installed with the tool:
#
#   find_package(KestavOnefile 1.3 REQUIRED)
#   kestav_add_onefile(TARGET name APP_DIR dir
#                      [MAIN rel] [OUTPUT file] [LEVEL n]
#                      [DEPENDS target...] [EXCLUDE glob...]
#                      [ICON file.ico] [VERSION_INFO KEY=VALUE...]
#                      [CONSOLE | WINDOWS] [NO_CHECKSUM] [CACHE])
#
# kestav_add_onefile adds a target, built by default, that packs APP_DIR
# (relative paths are taken from the current source directory) into one
# Windows executable, OUTPUT (default: name.exe in the current binary
# directory). MAIN (relative to APP_DIR) is the program it starts; without
# it, the only .exe at the top of APP_DIR. DEPENDS names the targets that
# make APP_DIR's files (an add_executable() whose output lands there, a
# custom target that copies files): they are built first, and a change of
# their files packs again. Every other input is found at build time: the
# packer writes a dependency file (--depfile) read through DEPFILE (Ninja
# and the Makefile generators, CMake 3.20 on), so a file of APP_DIR that
# changes, appears or goes packs again, and a clean build packs once the
# application is built. Other generators fall back to listing APP_DIR's
# files at configure time. EXCLUDE passes each glob to --exclude; ICON to
# --icon, VERSION_INFO to --version-info, CONSOLE and WINDOWS to --console
# and --windows, NO_CHECKSUM to --no-checksum, CACHE to --cache (the cached
# mode; see kestav-onefile pack --help).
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

# With Ninja, DEPFILE paths are rewritten relative to the build tree, as
# Ninja wants them (recorded in the function below when it is defined).
if(POLICY CMP0116)
  cmake_policy(SET CMP0116 NEW)
endif()

function(kestav_add_onefile)
  cmake_parse_arguments(ARG "CONSOLE;WINDOWS;NO_CHECKSUM;CACHE" "TARGET;APP_DIR;MAIN;OUTPUT;LEVEL;ICON"
                        "DEPENDS;EXCLUDE;VERSION_INFO" ${ARGN})
  foreach(_required TARGET APP_DIR)
    if(NOT ARG_${_required})
      message(FATAL_ERROR "kestav_add_onefile: ${_required} is required")
    endif()
  endforeach()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kestav_add_onefile: unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  if(ARG_CONSOLE AND ARG_WINDOWS)
    message(FATAL_ERROR "kestav_add_onefile: CONSOLE and WINDOWS exclude each other")
  endif()
  get_filename_component(_app "${ARG_APP_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_OUTPUT)
    get_filename_component(_output "${ARG_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  else()
    set(_output "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}.exe")
  endif()

  set(_options)
  set(_files "${KESTAV_ONEFILE_STUB}")
  if(ARG_MAIN)
    list(APPEND _options --main "${ARG_MAIN}")
  endif()
  if(DEFINED ARG_LEVEL)
    list(APPEND _options --level "${ARG_LEVEL}")
  endif()
  foreach(_glob IN LISTS ARG_EXCLUDE)
    list(APPEND _options --exclude "${_glob}")
  endforeach()
  if(ARG_ICON)
    get_filename_component(_icon "${ARG_ICON}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND _options --icon "${_icon}")
    list(APPEND _files "${_icon}")
  endif()
  foreach(_pair IN LISTS ARG_VERSION_INFO)
    list(APPEND _options --version-info "${_pair}")
  endforeach()
  if(ARG_NO_CHECKSUM)
    list(APPEND _options --no-checksum)
  endif()
  if(ARG_CACHE)
    list(APPEND _options --cache)
  endif()
  if(ARG_CONSOLE)
    list(APPEND _options --console)
  elseif(ARG_WINDOWS)
    list(APPEND _options --windows)
  endif()

  set(_command KestavOnefile::kestav-onefile pack "${_app}" -o "${_output}" --stub "${KESTAV_ONEFILE_STUB}"
               ${_options} --quiet)
  if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.20 AND CMAKE_GENERATOR MATCHES "Ninja|Makefiles")
    set(_depfile "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${ARG_TARGET}.onefile.d")
    add_custom_command(OUTPUT "${_output}"
        COMMAND ${_command} --depfile "${_depfile}"
        DEPENDS ${ARG_DEPENDS} ${_files}
        DEPFILE "${_depfile}"
        COMMENT "Packing ${ARG_APP_DIR} into ${ARG_TARGET}"
        VERBATIM)
  else()
    file(GLOB_RECURSE _inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false "${_app}/*")
    add_custom_command(OUTPUT "${_output}"
        COMMAND ${_command}
        DEPENDS ${ARG_DEPENDS} ${_files} ${_inputs}
        COMMENT "Packing ${ARG_APP_DIR} into ${ARG_TARGET}"
        VERBATIM)
  endif()
  add_custom_target(${ARG_TARGET} ALL DEPENDS "${_output}")
  if(ARG_DEPENDS)
    add_dependencies(${ARG_TARGET} ${ARG_DEPENDS})
  endif()
endfunction()
