// The launcher's rule for the names it joins below a directory of its own:
// the payload's entry names, and the names a cache directory's completion
// record gives.
#pragma once

#include <wchar.h>

// Whether `name` (terminated) could lead outside the directory it is joined
// to: a ".." component ('\' or '/' separating), which climbs out, a ':'
// anywhere, which could name a drive ("C:\x") or an alternate data stream
// of a file ("x:stream"), or a component that is a reserved device name of
// format/payload_format.h (CON, NUL, COM1, ...) in any letter case, alone or
// followed by spaces or an extension ("nul.txt", "COM1 .log"), which names a
// device wherever its directory is. Nothing else in a name is checked.
bool entryNameIsUnsafe(const wchar_t* name);

// Whether `unit` separates the components of an entry name: '\' or '/'.
bool isEntryNameSeparator(wchar_t unit);

// `unit` in upper case when it is an ASCII letter, else unchanged.
wchar_t upperAscii(wchar_t unit);
