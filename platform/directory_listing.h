// Listing a directory's entries, and removing an empty directory or a
// directory link.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "platform/handles.h"

enum : uint32_t {
  kPlatformAttributeReparsePoint = 0x400,  // FILE_ATTRIBUTE_REPARSE_POINT
  kPlatformEntryNameCapacity = 260,        // MAX_PATH, as WIN32_FIND_DATAW holds it
};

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

// FindClose(listing).
void platformListClose(PlatformHandle listing);

// RemoveDirectoryW(path): an empty directory, or a link to a directory (a
// symbolic link or a junction), which goes without what it leads to. 0
// when it is gone, otherwise the GetLastError code of the failed call.
uint32_t platformRemoveDirectory(const wchar_t* path);
