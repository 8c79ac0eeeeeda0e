# CMake package of kestav-onefile, installed with the tool:
#
#   find_package(KestavOnefile 1.3 REQUIRED)
#   kestav_add_onefile(TARGET name APP_DIR dir
#                      [MAIN rel] [OUTPUT file] [DEPENDS target...]
#                      [EXCLUDE glob...] [CACHE] [ARGV0 launcher|child]
#                      [EXCLUDE_FROM_ALL]
#                      [CONSOLE | WINDOWS] [ICON file.ico] [SPLASH file.bmp]
#                      [VERSION_INFO KEY=VALUE...]
#                      [EXECUTION_LEVEL asInvoker|highestAvailable|requireAdministrator]
#                      [LEVEL n | FAST] [THREADS n] [NO_CHECKSUM]
#                      [SIGN_PKCS12 file (SIGN_PASSWORD_ENV var | SIGN_PASSWORD_FILE file)
#                       [SIGN_TIMESTAMP url] [SIGN_NAME text] [SIGN_URL url]
#                       | SIGN_COMMAND cmd] [NO_SIGN_INNER])
#
# kestav_add_onefile adds a target, built by default (unless
# EXCLUDE_FROM_ALL), that packs APP_DIR
# (relative paths are taken from the current source directory) into one
# Windows executable, OUTPUT (default: name.exe in the current binary
# directory). MAIN (relative to APP_DIR) is the program it starts; without
# it, the only .exe at the top of APP_DIR. DEPENDS names the targets that
# make APP_DIR's files (an add_executable() whose output lands there, a
# custom target that copies files): they are built first, and a change of
# their files packs again. Every other input is found at build time from
# the dependency file that the packer writes (--depfile): a file of APP_DIR
# that changes, appears or goes, the stub, the icon and the packer itself
# pack again, and a clean build packs once the application is built. Ninja
# reads that file itself; under a Makefile generator a GNU Make run of its
# own reads it, so that every name is read back as the packer spelled it.
# Other generators list APP_DIR's files at configure time.
#
# Each other keyword passes one option of `kestav-onefile pack`: EXCLUDE
# --exclude (per glob), CACHE --cache, ARGV0 --argv0, CONSOLE --console, WINDOWS
# --windows, ICON --icon, SPLASH --splash, VERSION_INFO --version-info (per pair),
# EXECUTION_LEVEL --execution-level, LEVEL --level, FAST --fast, THREADS
# --threads, NO_CHECKSUM --no-checksum, SIGN_PKCS12 --sign-pkcs12,
# SIGN_PASSWORD_ENV --sign-password-env, SIGN_PASSWORD_FILE
# --sign-password-file, SIGN_TIMESTAMP --sign-timestamp, SIGN_NAME
# --sign-name, SIGN_URL --sign-url, SIGN_COMMAND --sign-command,
# NO_SIGN_INNER --no-sign-inner (see kestav-onefile pack --help). The
# password's variable is read when the target is built, not at configure
# time. An unknown keyword, a keyword without its value or a value or a
# combination that the packer would refuse stops the configure step with a
# message naming it.
# VERSION_INFO is checked as the packer checks it (FileVersion=1.2 stops
# the configure step).
#
# Everything is found relative to this file, so the install prefix may be
# moved: PREFIX/lib/cmake/KestavOnefile/ -> PREFIX/bin/kestav-onefile and
# PREFIX/share/kestav-onefile/kestav-launcher.exe. The toolchain file that
# cross-compiles an application for it with mingw-w64 is installed beside
# the stub, PREFIX/share/kestav-onefile/cmake/mingw-w64-x86_64.cmake (a
# toolchain is given at the first configure, before this file is found).

# Run as a script (cmake -DKESTAV_RULES_FROM=IN -DKESTAV_RULES_TO=OUT -P
# this file), a build step of kestav_add_onefile under Ninja: copies the
# rules of the packer's dependency file IN up to its empty line, leaving out
# the empty rules "INPUT:" after it, which Ninja does not need and, reading
# the file without `deps`, takes for outputs of the rule.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED KESTAV_RULES_FROM)
  file(READ "${KESTAV_RULES_FROM}" _kestav_rules)
  string(FIND "${_kestav_rules}" "\n\n" _kestav_end)
  if(_kestav_end GREATER -1)
    string(SUBSTRING "${_kestav_rules}" 0 ${_kestav_end} _kestav_rules)
    string(APPEND _kestav_rules "\n")
  endif()
  file(WRITE "${KESTAV_RULES_TO}" "${_kestav_rules}")
  return()
endif()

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

# With Ninja, the dependency file goes to Ninja as the packer wrote it: CMake's
# own rewriting of it (the NEW behaviour) drops the escapes of '$' and '#'.
# Recorded in the function below when it is defined.
if(POLICY CMP0116)
  cmake_policy(SET CMP0116 OLD)
endif()

# A path as a Makefile names it (as the packer spells the paths of its
# dependency file), into `out`.
function(_kestav_make_path path out)
  string(REPLACE "$" "$$" path "${path}")
  string(REGEX REPLACE "([ #:%])" "\\\\\\1" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# A path of the pack command, into `out`. Under Ninja the command runs from
# the top of the build tree and names a file inside it as Ninja does,
# relative to that top, so that the dependency file names the output and
# the files that other rules of the build make as Ninja knows them: a file
# copied into APP_DIR then packs again in the same build.
function(_kestav_command_path path out)
  if(CMAKE_GENERATOR MATCHES "Ninja")
    file(RELATIVE_PATH _relative "${CMAKE_BINARY_DIR}" "${path}")
    if(_relative STREQUAL "")
      set(path .)
    elseif(NOT _relative MATCHES "^\\.\\.(/|$)")
      set(path "${_relative}")
    endif()
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# A word of a recipe line, quoted for the shell and with '$' doubled for
# Make, into `out`.
function(_kestav_recipe_word word out)
  string(REPLACE "'" "'\\''" word "${word}")
  string(REPLACE "$" "$$" word "${word}")
  set(${out} "'${word}'" PARENT_SCOPE)
endfunction()

# Writes a Makefile whose one rule prints `comment` and runs `command` (a
# list) to make `output`, and reads `depfile`, the dependency file that the
# command writes. The Makefile is written only when it changes, and is an
# input of the output, so that changed options pack again.
function(_kestav_write_makefile makefile output depfile comment command)
  set(_recipe)
  foreach(_word IN LISTS command)
    _kestav_recipe_word("${_word}" _word)
    string(APPEND _recipe " ${_word}")
  endforeach()
  _kestav_recipe_word("${comment}" _echo)
  _kestav_make_path("${output}" _target)
  _kestav_make_path("${depfile}" _include)
  _kestav_make_path("${makefile}" _self)
  file(GENERATE OUTPUT "${makefile}" CONTENT "${_target}: ${_self}\n\t@echo ${_echo}\n\t@${_recipe}\n-include ${_include}\n")
endfunction()

# The signing keywords of the caller (ARG_...) that do not go together, as
# the packer would refuse them.
macro(_kestav_check_signing)
  if(ARG_SIGN_PKCS12 AND DEFINED ARG_SIGN_COMMAND)
    message(FATAL_ERROR "kestav_add_onefile: SIGN_PKCS12 and SIGN_COMMAND exclude each other")
  endif()
  if(ARG_SIGN_PASSWORD_ENV AND ARG_SIGN_PASSWORD_FILE)
    message(FATAL_ERROR "kestav_add_onefile: SIGN_PASSWORD_ENV and SIGN_PASSWORD_FILE exclude each other")
  endif()
  if(ARG_SIGN_PKCS12 AND NOT ARG_SIGN_PASSWORD_ENV AND NOT ARG_SIGN_PASSWORD_FILE)
    message(FATAL_ERROR "kestav_add_onefile: SIGN_PKCS12 needs SIGN_PASSWORD_ENV var or SIGN_PASSWORD_FILE file "
                        "(a password is never written into the build)")
  endif()
  foreach(_keyword SIGN_PASSWORD_ENV SIGN_PASSWORD_FILE SIGN_TIMESTAMP SIGN_NAME SIGN_URL)
    if(DEFINED ARG_${_keyword} AND NOT ARG_SIGN_PKCS12)
      message(FATAL_ERROR "kestav_add_onefile: ${_keyword} is for SIGN_PKCS12")
    endif()
  endforeach()
  string(FIND "${ARG_SIGN_COMMAND}" "{in}" _kestav_in)
  if(DEFINED ARG_SIGN_COMMAND AND _kestav_in EQUAL -1)
    message(FATAL_ERROR "kestav_add_onefile: SIGN_COMMAND must name the file to sign as {in}, not "
                        "'${ARG_SIGN_COMMAND}'")
  endif()
  if(ARG_NO_SIGN_INNER AND NOT ARG_SIGN_PKCS12 AND NOT DEFINED ARG_SIGN_COMMAND)
    message(FATAL_ERROR "kestav_add_onefile: NO_SIGN_INNER needs SIGN_PKCS12 or SIGN_COMMAND")
  endif()
endmacro()

# The VERSION_INFO pairs of the caller (ARG_VERSION_INFO) as the packer
# takes them: a known key, given once; FileVersion and ProductVersion four
# numbers from 0 to 65535, from which the packer also makes the fixed
# versions that Windows shows.
macro(_kestav_check_version_info)
  set(_kestav_keys CompanyName FileDescription FileVersion InternalName LegalCopyright OriginalFilename
                   ProductName ProductVersion)
  set(_kestav_given)
  foreach(_kestav_pair IN LISTS ARG_VERSION_INFO)
    string(FIND "${_kestav_pair}" "=" _kestav_equals)
    string(SUBSTRING "${_kestav_pair}" 0 ${_kestav_equals} _kestav_key)
    math(EXPR _kestav_equals "${_kestav_equals} + 1")
    string(SUBSTRING "${_kestav_pair}" ${_kestav_equals} -1 _kestav_value)
    if(NOT _kestav_key IN_LIST _kestav_keys)
      list(JOIN _kestav_keys ", " _kestav_known)
      message(FATAL_ERROR "kestav_add_onefile: VERSION_INFO has no key '${_kestav_key}' (known: ${_kestav_known})")
    endif()
    if(_kestav_key IN_LIST _kestav_given)
      message(FATAL_ERROR "kestav_add_onefile: VERSION_INFO ${_kestav_key} given twice")
    endif()
    list(APPEND _kestav_given "${_kestav_key}")
    if(_kestav_key MATCHES "^(File|Product)Version$")
      # As the packer reads them: each number one to five digits, at most 65535.
      set(_kestav_four FALSE)
      if(_kestav_value MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
        set(_kestav_four TRUE)
        foreach(_kestav_part "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${CMAKE_MATCH_3}" "${CMAKE_MATCH_4}")
          string(LENGTH "${_kestav_part}" _kestav_digits)
          if(_kestav_digits GREATER 5 OR _kestav_part GREATER 65535)
            set(_kestav_four FALSE)
          endif()
        endforeach()
      endif()
      if(NOT _kestav_four)
        message(FATAL_ERROR "kestav_add_onefile: VERSION_INFO ${_kestav_key}=${_kestav_value} is not four numbers "
                            "from 0 to 65535 (such as 1.2.3.4)")
      endif()
    endif()
  endforeach()
endmacro()

function(kestav_add_onefile)
  set(_flags "CONSOLE;WINDOWS;FAST;NO_CHECKSUM;CACHE;NO_SIGN_INNER")  # quoted: CACHE is a keyword of set()
  set(_signing SIGN_PASSWORD_ENV SIGN_TIMESTAMP SIGN_NAME SIGN_URL SIGN_COMMAND)
  set(_values TARGET APP_DIR MAIN OUTPUT ICON SPLASH EXECUTION_LEVEL ARGV0 LEVEL THREADS SIGN_PKCS12 SIGN_PASSWORD_FILE ${_signing})
  set(_lists DEPENDS EXCLUDE VERSION_INFO)
  cmake_parse_arguments(ARG "${_flags};EXCLUDE_FROM_ALL" "${_values}" "${_lists}" ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    list(GET ARG_UNPARSED_ARGUMENTS 0 _word)
    message(FATAL_ERROR "kestav_add_onefile: unknown keyword '${_word}'")
  endif()
  if(ARG_KEYWORDS_MISSING_VALUES)
    list(GET ARG_KEYWORDS_MISSING_VALUES 0 _word)
    message(FATAL_ERROR "kestav_add_onefile: ${_word} needs a value")
  endif()
  # A misspelt keyword after a list keyword lands in that list: VERSION_INFO
  # takes only KEY=VALUE, and a glob or a name of no target spelt like a
  # keyword of this function (capitals joined by '_') is taken for one.
  foreach(_list IN LISTS _lists)
    foreach(_word IN LISTS ARG_${_list})
      if(_list STREQUAL "VERSION_INFO" AND NOT _word MATCHES "=")
        message(FATAL_ERROR "kestav_add_onefile: unknown keyword '${_word}' (VERSION_INFO takes KEY=VALUE)")
      elseif(_word MATCHES "^[A-Z]+(_[A-Z]+)+$" AND NOT (_list STREQUAL "DEPENDS" AND TARGET "${_word}"))
        message(FATAL_ERROR "kestav_add_onefile: unknown keyword '${_word}' after ${_list} "
                            "(a glob of that spelling is written ./${_word})")
      endif()
    endforeach()
  endforeach()
  foreach(_required TARGET APP_DIR)
    if(NOT ARG_${_required})
      message(FATAL_ERROR "kestav_add_onefile: ${_required} is required")
    endif()
  endforeach()
  if(ARG_CONSOLE AND ARG_WINDOWS)
    message(FATAL_ERROR "kestav_add_onefile: CONSOLE and WINDOWS exclude each other")
  endif()
  if(ARG_FAST AND DEFINED ARG_LEVEL)
    message(FATAL_ERROR "kestav_add_onefile: FAST and LEVEL exclude each other")
  endif()
  foreach(_number LEVEL THREADS)
    if(DEFINED ARG_${_number} AND NOT ARG_${_number} MATCHES "^-?[0-9]+$")
      message(FATAL_ERROR "kestav_add_onefile: ${_number} takes a whole number, not '${ARG_${_number}}'")
    endif()
  endforeach()
  if(DEFINED ARG_EXECUTION_LEVEL AND NOT ARG_EXECUTION_LEVEL MATCHES "^(asInvoker|highestAvailable|requireAdministrator)$")
    message(FATAL_ERROR "kestav_add_onefile: EXECUTION_LEVEL takes asInvoker, highestAvailable or "
                        "requireAdministrator, not '${ARG_EXECUTION_LEVEL}'")
  endif()

  if(DEFINED ARG_ARGV0 AND NOT ARG_ARGV0 MATCHES "^(launcher|child)$")
    message(FATAL_ERROR "kestav_add_onefile: ARGV0 takes launcher or child, not '${ARG_ARGV0}'")
  endif()

  _kestav_check_signing()
  _kestav_check_version_info()

  get_filename_component(_app "${ARG_APP_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(ARG_OUTPUT)
    get_filename_component(_output "${ARG_OUTPUT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  else()
    set(_output "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}.exe")
  endif()

  set(_options)
  set(_files "${KESTAV_ONEFILE_STUB}")
  # Each keyword gives the option of its name: EXECUTION_LEVEL --execution-level.
  foreach(_keyword MAIN LEVEL THREADS EXECUTION_LEVEL ARGV0 EXCLUDE VERSION_INFO ${_signing} ${_flags})
    string(TOLOWER "--${_keyword}" _option)
    string(REPLACE "_" "-" _option "${_option}")
    if(_keyword IN_LIST _flags)
      if(ARG_${_keyword})
        list(APPEND _options ${_option})
      endif()
    else()
      foreach(_value IN LISTS ARG_${_keyword})
        list(APPEND _options ${_option} "${_value}")
      endforeach()
    endif()
  endforeach()
  # The icon and the splash image: paths from the current source directory;
  # a changed file packs again.
  foreach(_keyword ICON SPLASH)
    if(ARG_${_keyword})
      get_filename_component(_file "${ARG_${_keyword}}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      list(APPEND _files "${_file}")
      _kestav_command_path("${_file}" _file)
      string(TOLOWER "--${_keyword}" _option)
      list(APPEND _options ${_option} "${_file}")
    endif()
  endforeach()
  # The key and the password file: paths from the current source directory;
  # a changed key packs again.
  foreach(_keyword SIGN_PKCS12 SIGN_PASSWORD_FILE)
    if(ARG_${_keyword})
      get_filename_component(_file "${ARG_${_keyword}}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      if(_keyword STREQUAL "SIGN_PKCS12")
        list(APPEND _files "${_file}")
      endif()
      _kestav_command_path("${_file}" _file)
      string(TOLOWER "--${_keyword}" _option)
      string(REPLACE "_" "-" _option "${_option}")
      list(APPEND _options ${_option} "${_file}")
    endif()
  endforeach()

  set(_all ALL)
  if(ARG_EXCLUDE_FROM_ALL)
    set(_all)
  endif()
  _kestav_command_path("${_app}" _app_path)
  _kestav_command_path("${_output}" _output_path)
  _kestav_command_path("${KESTAV_ONEFILE_STUB}" _stub_path)
  set(_command "${KESTAV_ONEFILE_EXECUTABLE}" pack "${_app_path}" -o "${_output_path}" --stub "${_stub_path}"
               ${_options} --quiet)
  set(_depfile "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${ARG_TARGET}.onefile.d")
  set(_comment "Packing ${ARG_APP_DIR} into ${ARG_TARGET}")
  if(CMAKE_GENERATOR MATCHES "Ninja")
    add_custom_command(OUTPUT "${_output}"
        COMMAND ${_command} --depfile "${_depfile}.full"
        COMMAND "${CMAKE_COMMAND}" "-DKESTAV_RULES_FROM=${_depfile}.full" "-DKESTAV_RULES_TO=${_depfile}"
                -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
        DEPENDS ${ARG_DEPENDS} ${_files}
        DEPFILE "${_depfile}"
        WORKING_DIRECTORY "${CMAKE_BINARY_DIR}"
        COMMENT "${_comment}"
        VERBATIM)
    add_custom_target(${ARG_TARGET} ${_all} DEPENDS "${_output}")
  elseif(CMAKE_GENERATOR MATCHES "^(Unix|MinGW|MSYS) Makefiles$")
    # GNU Make reads the dependency file itself, in a run of its own (with
    # the make flags of the outer run left out, as its jobs are not shared).
    set(_makefile "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${ARG_TARGET}.onefile.mk")
    _kestav_write_makefile("${_makefile}" "${_output}" "${_depfile}" "${_comment}"
                           "${_command};--depfile;${_depfile}")
    add_custom_target(${ARG_TARGET} ${_all}
        COMMAND "${CMAKE_COMMAND}" -E env --unset=MAKEFLAGS --unset=MFLAGS --unset=MAKELEVEL
                "${CMAKE_MAKE_PROGRAM}" -s -f "${_makefile}"
        BYPRODUCTS "${_output}"
        DEPENDS ${_files}
        VERBATIM)
  else()
    file(GLOB_RECURSE _inputs CONFIGURE_DEPENDS LIST_DIRECTORIES false "${_app}/*")
    add_custom_command(OUTPUT "${_output}"
        COMMAND ${_command}
        DEPENDS ${ARG_DEPENDS} ${_files} ${_inputs}
        COMMENT "${_comment}"
        VERBATIM)
    add_custom_target(${ARG_TARGET} ${_all} DEPENDS "${_output}")
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${ARG_TARGET} ${ARG_DEPENDS})
  endif()
endfunction()
