// What an open handle really is: its attributes and the path at which the
// system finds it. The launcher acts on a file or directory only through a
// handle that it has checked this way, never through a path resolved again.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "launcher/platform/handles.h"
#include "launcher/platform/win32_values.h"

// Capacity, in units, of a final path: a PathBuffer's path with the
// "\\?\UNC\" prefix that the system may put before it.
enum : uint32_t { kPlatformFinalPathCapacity = 4096 + 8 };

// GetFileInformationByHandleEx(FileBasicInfo): the attribute bits of what
// `handle` is open on. 0 on success; otherwise the system's code.
uint32_t platformHandleAttributes(PlatformHandle handle, uint32_t* attributes);

// GetFinalPathNameByHandleW(FILE_NAME_NORMALIZED | VOLUME_NAME_DOS) into
// `finalPath` (kPlatformFinalPathCapacity units), with its "\\?\" prefix:
// the path of the object the handle is open on. For a handle opened with
// FILE_FLAG_OPEN_REPARSE_POINT on a Windows link, the link's own path;
// under Wine, where such a handle on a Unix symbolic link reaches the
// link's destination, the destination's path, so that comparing it with
// the path that was opened tells the link. Under Wine a path longer than
// MAX_PATH, which its GetFinalPathNameByHandleW cannot give, is read from
// the handle's object name in the same form. 0 on success; otherwise the
// system's code (ERROR_INSUFFICIENT_BUFFER, 122, when it does not fit).
uint32_t platformHandleFinalPath(PlatformHandle handle, wchar_t* finalPath);
