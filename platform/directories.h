// Making directories.
#pragma once

#include <stdint.h>
#include <wchar.h>

// The system's code for "the path already exists" (ERROR_ALREADY_EXISTS).
enum : uint32_t { kPlatformErrorAlreadyExists = 183 };

// CreateDirectoryW(path, no security attributes). Returns 0 when the
// directory was made, otherwise the GetLastError code read right after the
// failed call.
uint32_t platformCreateDirectory(const wchar_t* path);
