// The paths of the cached mode, all derived from the cache directory T:
// this launch's sibling, the name T is moved aside to, and a directory's
// completion record. A path that does not fit kPathCapacity ends the
// process through abort(), like every other text that overflows.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "shared/launcher_state.h"

// `path` = `first` `second` `third` (any of them may be empty).
void joinPath(PathBuffer path, const wchar_t* first, const wchar_t* second, const wchar_t* third);

// Appends `text` to `path`.
void appendToPath(PathBuffer path, const wchar_t* text);

// `path` = T + ".<kind>-<process id>-<system time>", unique to this launch:
// kind "partial" for the sibling extracted into, "old" for a T moved aside.
void launchOwnSibling(PathBuffer path, const wchar_t* kind);

// `path` = `directory` + "\" + the completion record's name.
void completionRecordPath(PathBuffer path, const wchar_t* directory);

// firstEntryPath = `directory` + "\" + `relativeName`; one that does not
// fit kFirstEntryPathCapacity ends the process through abort().
void setFirstEntryPath(const wchar_t* directory, const wchar_t* relativeName);
