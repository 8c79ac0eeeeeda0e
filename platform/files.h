// Writing new files.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "platform/handles.h"

// CreateFileW(path, GENERIC_WRITE, FILE_SHARE_WRITE, no security attributes,
// CREATE_ALWAYS, no flags, no template): an empty file at `path`, created or
// truncated. kPlatformInvalidHandle when the file cannot be opened.
PlatformHandle platformCreateFileForWriting(const wchar_t* path);

// WriteFile(file, bytes, length, &written, no overlapped record). Returns 0
// when the call succeeded (the count written is not examined), otherwise the
// GetLastError code read right after the failed call.
uint32_t platformWriteFile(PlatformHandle file, const void* bytes, uint32_t length);

// CloseHandle(handle); its result is not examined.
void platformCloseHandle(PlatformHandle handle);
