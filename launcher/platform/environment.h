// The process's own environment block, which a started child inherits.
#pragma once

#include <wchar.h>

// SetEnvironmentVariableW(name, value): sets or replaces the variable; the
// result is not examined.
void platformSetEnvironmentVariable(const wchar_t* name, const wchar_t* value);
