#include "launcher/platform/shell_folders.h"

#include <shlobj.h>
#include <windows.h>

#include "launcher/platform/system_library.h"

typedef HRESULT(WINAPI* FolderPathFunction)(HWND, int, HANDLE, DWORD, LPWSTR);

bool platformFolderPath(int folderId, wchar_t* path) {
  auto folderPath = reinterpret_cast<FolderPathFunction>(
      platformSystemFunction(kPlatformLibraryShell32, "SHGetFolderPathW"));
  if (folderPath == nullptr) return false;
  HRESULT result = folderPath(nullptr,  // no owner window: never asks the user
                              folderId,
                              nullptr,  // no access token: the current user
                              SHGFP_TYPE_CURRENT,  // where the folder is now
                              path);
  return result == S_OK;
}
