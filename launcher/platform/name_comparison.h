// Comparing names and paths as the file system does.
#pragma once

#include <wchar.h>

// CompareStringOrdinal(a, b, ignoring case): whether the two terminated
// texts are the same name for Windows, which tells file names and paths
// apart without regard to letter case (by the system's own upper-case
// table, not the runtime library's locale).
bool platformSameNameIgnoringCase(const wchar_t* a, const wchar_t* b);
