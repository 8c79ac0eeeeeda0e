// The launcher's rule for the names of entries, and of anything else that
// names a path below the directory a launch runs from.
#pragma once

#include <wchar.h>

// Whether `name` could lead outside the directory it is relative to: a ".."
// component (either slash separating), which climbs out, or a ':' anywhere,
// which could name a drive ("C:\x") or an alternate data stream of a file
// ("x:stream"), or a component that is a reserved device name, which names
// a device instead of a file below the target directory. Nothing else in a
// name is checked.
bool payloadNameIsUnsafe(const wchar_t* name);
