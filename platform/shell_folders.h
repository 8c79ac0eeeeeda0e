// The user's shell folders.
#pragma once

#include <stdint.h>
#include <wchar.h>

// Folder ids of SHGetFolderPathW.
enum : int {
  kPlatformFolderProfile = 0x28,         // CSIDL_PROFILE
  kPlatformFolderLocalAppData = 0x1C,  // CSIDL_LOCAL_APPDATA
};

// The size that SHGetFolderPathW requires of its output buffer (MAX_PATH).
enum : uint32_t { kPlatformFolderPathCapacity = 260 };

// SHGetFolderPathW(no window, folderId, no token, SHGFP_TYPE_CURRENT, path).
// True (S_OK) with the folder's path, terminated, in `path`, which holds at
// least kPlatformFolderPathCapacity units; false for any other result.
bool platformFolderPath(int folderId, wchar_t* path);
