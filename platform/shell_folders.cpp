#include "platform/shell_folders.h"

#include <shlobj.h>
#include <windows.h>

bool platformFolderPath(int folderId, wchar_t* path) {
  HRESULT result = SHGetFolderPathW(nullptr,  // no owner window: never asks the user
                                    folderId,
                                    nullptr,  // no access token: the current user
                                    SHGFP_TYPE_CURRENT,  // where the folder is now
                                    path);
  return result == S_OK;
}
