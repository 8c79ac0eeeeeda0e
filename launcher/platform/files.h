// Writing files and closing handles (the files themselves are made by
// launcher/platform/confined_files.h).
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "launcher/platform/handles.h"

// WriteFile(file, bytes, length, &written, no overlapped record). Returns 0
// when the call succeeded (the count written is not examined), otherwise the
// GetLastError code read right after the failed call.
uint32_t platformWriteFile(PlatformHandle file, const void* bytes, uint32_t length);

// CloseHandle(handle); its result is not examined.
void platformCloseHandle(PlatformHandle handle);
