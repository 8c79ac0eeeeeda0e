// Deleting a directory tree, and judging whether it is gone.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "platform/win32_values.h"

// SHFileOperationW with a fresh FO_DELETE request for `pathList`, with
// FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI and without FOF_ALLOWUNDO:
// permanent, no dialog, no confirmation, no error box, nothing to the
// recycle bin. `pathList` is a list of paths, each terminated, ended by a
// second NUL unit. The result is not examined.
void platformDeleteTree(const wchar_t* pathList);

// GetFileAttributesW(path): the attribute bits, or
// kPlatformInvalidFileAttributes when the path does not exist (or cannot be
// examined).
uint32_t platformFileAttributes(const wchar_t* path);
