// Where a file really is, through links, and whether a path is gone.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "launcher/platform/handle_identity.h"

// The final path (kPlatformFinalPathCapacity units, with its "\\?\"
// prefix) of the file that `path` leads to: a symbolic link followed, a
// mapped drive or a substituted letter resolved, the letter case as the
// file system keeps it. 0 on success; otherwise the system's code.
uint32_t platformFileFinalPath(const wchar_t* path, wchar_t* finalPath);

// Whether the file system that holds `path` (a drive "X:\..." or a share
// "\\server\share\...") answers that `path` does not exist: not found while
// its drive or share is there. False for a path that exists, one whose
// drive or share cannot be reached now, one that cannot be asked about
// (access denied), and a path of any other form.
bool platformPathIsGone(const wchar_t* path);
