// The path of the running executable.
#pragma once

#include <stdint.h>
#include <wchar.h>

// GetModuleFileNameW(null module, buffer, capacity): writes the full path of
// the process's own executable. The result is not examined; the caller checks
// for a terminator itself, since a path that does not fit may be left
// unterminated.
void platformOwnModulePath(wchar_t* buffer, uint32_t capacity);
