// The user's shell folders.
#pragma once

#include <stdint.h>
#include <wchar.h>

// Folder ids (kPlatformFolderProfile, kPlatformFolderLocalAppData) and the
// output buffer's size (kPlatformFolderPathCapacity).
#include "launcher/platform/win32_values.h"

// SHGetFolderPathW(no window, folderId, no token, SHGFP_TYPE_CURRENT, path).
// True (S_OK) with the folder's path, terminated, in `path`, which holds at
// least kPlatformFolderPathCapacity units; false for any other result.
bool platformFolderPath(int folderId, wchar_t* path);
