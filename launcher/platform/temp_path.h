// The user's temporary directory.
#pragma once

#include <stdint.h>
#include <wchar.h>

// GetTempPathW(capacity, buffer): writes the temporary directory, usually with
// a trailing backslash, and its terminator into `buffer` when both fit in
// `capacity` units; writes nothing otherwise. The result is not reported:
// callers read what the buffer holds.
void platformTempPath(wchar_t* buffer, uint32_t capacity);
