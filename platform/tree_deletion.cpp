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
