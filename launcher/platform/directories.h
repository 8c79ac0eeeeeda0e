// Making directories.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "launcher/platform/win32_values.h"

// CreateDirectoryW(path, no security attributes). Returns 0 when the
// directory was made, otherwise the GetLastError code read right after the
// failed call.
uint32_t platformCreateDirectory(const wchar_t* path);
