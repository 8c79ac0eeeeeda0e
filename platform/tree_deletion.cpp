#include "platform/tree_deletion.h"

// <shellapi.h> needs the types of <windows.h> first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/system_library.h"

typedef int(WINAPI* FileOperationFunction)(LPSHFILEOPSTRUCTW);

void platformDeleteTree(const wchar_t* pathList) {
  auto fileOperation = reinterpret_cast<FileOperationFunction>(
      platformSystemFunction(kPlatformLibraryShell32, "SHFileOperationW"));
  if (fileOperation == nullptr) return;
  SHFILEOPSTRUCTW request;
  ZeroMemory(&request, sizeof request);
  request.hwnd = nullptr;  // no owner window: nothing is shown
  request.wFunc = FO_DELETE;
  request.pFrom = pathList;  // double-NUL-terminated list
  request.pTo = L"";
  // 0x414; FOF_ALLOWUNDO is left out, so the deletion is permanent.
  request.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  request.fAnyOperationsAborted = FALSE;
  request.hNameMappings = nullptr;
  request.lpszProgressTitle = L"";
  fileOperation(&request);
}

uint32_t platformFileAttributes(const wchar_t* path) { return GetFileAttributesW(path); }

uint32_t platformFinalPath(const wchar_t* path, wchar_t* finalPath) {
  HANDLE file = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS,  // a directory too; links are followed
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  uint32_t error = platformHandleFinalPath(file, finalPath);
  CloseHandle(file);
  return error;
}

// The suffix of the empty file that replaces a link: this process's id in
// hexadecimal, so that two launches never make the same name.
static void appendReplacementSuffix(wchar_t* end) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  const wchar_t kPrefix[] = L".kestav-unlink-";
  wmemcpy(end, kPrefix, sizeof kPrefix / sizeof kPrefix[0] - 1);
  end += sizeof kPrefix / sizeof kPrefix[0] - 1;
  DWORD id = GetCurrentProcessId();
  for (int shift = 28; shift >= 0; shift -= 4) *end++ = kDigits[(id >> shift) & 0xF];
  *end = L'\0';
}

uint32_t platformDeleteFileEntry(const wchar_t* path, bool replaceFirst) {
  if (!replaceFirst) return DeleteFileW(path) ? 0 : GetLastError();
  wchar_t replacement[4096 + 32];
  size_t length = wcslen(path);
  if (length >= 4096) return ERROR_FILENAME_EXCED_RANGE;
  wmemcpy(replacement, path, length);
  appendReplacementSuffix(replacement + length);
  HANDLE file = CreateFileW(replacement, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(file);
  if (!MoveFileExW(replacement, path, MOVEFILE_REPLACE_EXISTING)) {
    DWORD error = GetLastError();
    DeleteFileW(replacement);
    return error;
  }
  return DeleteFileW(path) ? 0 : GetLastError();
}
