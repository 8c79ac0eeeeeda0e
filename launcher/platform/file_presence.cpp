#include "launcher/platform/file_presence.h"

#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

uint32_t platformFileFinalPath(const wchar_t* path, wchar_t* finalPath) {
  HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  uint32_t error = platformHandleFinalPath(file, finalPath);
  CloseHandle(file);
  return error;
}

// The root of `path` ("X:\" or "\\server\share\") into `root` (capacity
// units); false for a path of another form ("\\?\", "\\.\", relative).
static bool pathRoot(const wchar_t* path, wchar_t* root, size_t capacity) {
  size_t length = 0;
  if (((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) && path[1] == L':' &&
      path[2] == L'\\') {
    length = 3;
  } else if (path[0] == L'\\' && path[1] == L'\\' && path[2] != L'?' && path[2] != L'.' && path[2] != L'\\') {
    const wchar_t* share = wcschr(path + 2, L'\\');
    if (share == nullptr || share[1] == L'\\' || share[1] == L'\0') return false;
    const wchar_t* end = wcschr(share + 1, L'\\');
    if (end == nullptr) return false;
    length = static_cast<size_t>(end - path) + 1;
  } else {
    return false;
  }
  if (length >= capacity) return false;
  wmemcpy(root, path, length);
  root[length] = L'\0';
  return true;
}

bool platformPathIsGone(const wchar_t* path) {
  wchar_t root[MAX_PATH];
  if (!pathRoot(path, root, MAX_PATH)) return false;
  // A long path is asked about in its "\\?\" form, which takes no limit.
  wchar_t* asked = nullptr;
  size_t length = wcslen(path);
  if (length >= MAX_PATH) {
    asked = static_cast<wchar_t*>(malloc((length + 8 + 1) * sizeof(wchar_t)));
    if (asked == nullptr) return false;
    if (path[0] == L'\\') {
      wcscpy(asked, L"\\\\?\\UNC");
      wcscat(asked, path + 1);
    } else {
      wcscpy(asked, L"\\\\?\\");
      wcscat(asked, path);
    }
  }
  DWORD attributes = GetFileAttributesW(asked != nullptr ? asked : path);
  DWORD error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0;
  free(asked);
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return false;
  return GetFileAttributesW(root) != INVALID_FILE_ATTRIBUTES;
}
