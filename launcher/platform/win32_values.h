// The Win32 values that the launcher's code above platform/ compares with
// or passes on, mirrored here so that only platform/ includes <windows.h>.
// win32_values.cpp checks each against the system's headers.
#pragma once

#include <stdint.h>

enum : uint32_t {
  // GetLastError codes.
  kPlatformErrorFileNotFound = 2,     // ERROR_FILE_NOT_FOUND
  kPlatformErrorPathNotFound = 3,     // ERROR_PATH_NOT_FOUND
  kPlatformErrorAccessDenied = 5,     // ERROR_ACCESS_DENIED
  kPlatformErrorSharingViolation = 32,  // ERROR_SHARING_VIOLATION
  kPlatformErrorDirectoryNotEmpty = 145,  // ERROR_DIR_NOT_EMPTY
  kPlatformErrorBadPathname = 161,    // ERROR_BAD_PATHNAME
  kPlatformErrorAlreadyExists = 183,  // ERROR_ALREADY_EXISTS

  // File attributes.
  kPlatformInvalidFileAttributes = 0xFFFFFFFFu,  // INVALID_FILE_ATTRIBUTES
  kPlatformAttributeReadOnly = 0x1,              // FILE_ATTRIBUTE_READONLY
  kPlatformAttributeDirectory = 0x10,            // FILE_ATTRIBUTE_DIRECTORY
  kPlatformAttributeReparsePoint = 0x400,        // FILE_ATTRIBUTE_REPARSE_POINT
  kPlatformEntryNameCapacity = 260,              // MAX_PATH, as WIN32_FIND_DATAW holds it

  // Waiting.
  kPlatformWaitForever = 0xFFFFFFFFu,   // INFINITE
  kPlatformPauseForever = 0xFFFFFFFFu,  // INFINITE, for Sleep
  kPlatformWaitSignalled = 0,           // WAIT_OBJECT_0

  // Shell folders.
  kPlatformFolderPathCapacity = 260,  // MAX_PATH, what SHGetFolderPathW writes at most
};

enum : int {
  kPlatformFolderProfile = 0x28,       // CSIDL_PROFILE
  kPlatformFolderLocalAppData = 0x1C,  // CSIDL_LOCAL_APPDATA
};
