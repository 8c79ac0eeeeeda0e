// Writing new files.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "platform/handles.h"

// CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, no security attributes,
// CREATE_ALWAYS, no flags, no template): an empty file at `path`, created or
// truncated. No other handle may write to it or delete it while it is open,
// so no one can change a program between its last chunk and its start; a
// file that someone holds open for writing cannot be opened at all.
// kPlatformInvalidHandle when the file cannot be opened.
PlatformHandle platformCreateFileForWriting(const wchar_t* path);

// WriteFile(file, bytes, length, &written, no overlapped record). Returns 0
// when the call succeeded (the count written is not examined), otherwise the
// GetLastError code read right after the failed call.
uint32_t platformWriteFile(PlatformHandle file, const void* bytes, uint32_t length);

// CloseHandle(handle); its result is not examined.
void platformCloseHandle(PlatformHandle handle);
