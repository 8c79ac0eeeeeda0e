// Listing a directory's entries, and removing an empty directory or a
// directory link.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "platform/handles.h"
#include "platform/win32_values.h"


// One entry of a listing: its name (no path) and its attribute bits.
struct PlatformDirectoryEntry {
  wchar_t name[kPlatformEntryNameCapacity];
  uint32_t attributes;
};

// FindFirstFileW(directory + "\*"), then FindNextFileW, skipping "." and
// "..": the first entry into `entry`, and the listing's handle to go on
// with. Null when the directory cannot be listed or has no other entry (the
// handle, if any, is then closed already). Never follows or opens the
// entries themselves: a link is listed, with its own attributes, and not
// entered.
PlatformHandle platformListFirst(const wchar_t* directory, PlatformDirectoryEntry* entry);

// The next entry; false at the end of the listing or on a failure.
bool platformListNext(PlatformHandle listing, PlatformDirectoryEntry* entry);

// Whether `name` is "." or "..", the entries a listing passes over.
bool platformIsDotEntry(const wchar_t* name);

// FindClose(listing).
void platformListClose(PlatformHandle listing);

// RemoveDirectoryW(path): an empty directory, or a link to a directory (a
// symbolic link or a junction), which goes without what it leads to. 0
// when it is gone, otherwise the GetLastError code of the failed call.
uint32_t platformRemoveDirectory(const wchar_t* path);
