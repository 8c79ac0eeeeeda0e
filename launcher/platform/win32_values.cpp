// The mirrored values of win32_values.h against the system's own.
#include "launcher/platform/win32_values.h"

#include <shlobj.h>
#include <windows.h>

static_assert(kPlatformErrorFileNotFound == ERROR_FILE_NOT_FOUND, "ERROR_FILE_NOT_FOUND");
static_assert(kPlatformErrorPathNotFound == ERROR_PATH_NOT_FOUND, "ERROR_PATH_NOT_FOUND");
static_assert(kPlatformErrorAccessDenied == ERROR_ACCESS_DENIED, "ERROR_ACCESS_DENIED");
static_assert(kPlatformErrorSharingViolation == ERROR_SHARING_VIOLATION, "ERROR_SHARING_VIOLATION");
static_assert(kPlatformErrorDirectoryNotEmpty == ERROR_DIR_NOT_EMPTY, "ERROR_DIR_NOT_EMPTY");
static_assert(kPlatformErrorBadPathname == ERROR_BAD_PATHNAME, "ERROR_BAD_PATHNAME");
static_assert(kPlatformAttributeReadOnly == FILE_ATTRIBUTE_READONLY, "FILE_ATTRIBUTE_READONLY");
static_assert(kPlatformErrorAlreadyExists == ERROR_ALREADY_EXISTS, "ERROR_ALREADY_EXISTS");
static_assert(kPlatformInvalidFileAttributes == INVALID_FILE_ATTRIBUTES, "INVALID_FILE_ATTRIBUTES");
static_assert(kPlatformAttributeDirectory == FILE_ATTRIBUTE_DIRECTORY, "FILE_ATTRIBUTE_DIRECTORY");
static_assert(kPlatformAttributeReparsePoint == FILE_ATTRIBUTE_REPARSE_POINT, "FILE_ATTRIBUTE_REPARSE_POINT");
static_assert(kPlatformEntryNameCapacity == MAX_PATH, "MAX_PATH");
static_assert(kPlatformWaitForever == INFINITE, "INFINITE");
static_assert(kPlatformPauseForever == INFINITE, "INFINITE");
static_assert(kPlatformWaitSignalled == WAIT_OBJECT_0, "WAIT_OBJECT_0");
static_assert(kPlatformFolderPathCapacity == MAX_PATH, "MAX_PATH");
static_assert(kPlatformFolderProfile == CSIDL_PROFILE, "CSIDL_PROFILE");
static_assert(kPlatformFolderLocalAppData == CSIDL_LOCAL_APPDATA, "CSIDL_LOCAL_APPDATA");
static_assert(sizeof(((WIN32_FIND_DATAW*)nullptr)->cFileName) / sizeof(wchar_t) == kPlatformEntryNameCapacity,
              "WIN32_FIND_DATAW's name");
