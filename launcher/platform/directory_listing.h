// Listing a directory that is open: every entry with what the listing
// reports of it, read in large buffers with one enumeration.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "launcher/platform/handles.h"
#include "launcher/platform/win32_values.h"

// One entry of a listing: its name within the directory, attributes, size,
// last-write time and change time (100-ns units since 1601) as the listing
// gives them. The change time moves with every change of the file or of
// what the system keeps about it (its times, attributes, links, name), and
// no program can set it back under Wine, where it is the Unix ctime.
struct PlatformListedItem {
  const wchar_t* name;
  uint32_t attributes;
  uint64_t size;
  uint64_t lastWrite;
  uint64_t changeTime;
};
// Called for every entry but "." and ".."; returns false to stop the listing.
typedef bool (*PlatformListedItemFunction)(void* context, const PlatformListedItem& item);

// NtQueryDirectoryFile over `directory`, a directory handle opened with
// FILE_LIST_DIRECTORY and synchronous access, from its first entry: every
// entry but "." and ".." with its size and last-write time, without a
// system call per entry and without the short names that FindFirstFileW's
// class makes the system compute. The entries are the directory's own:
// a link among them is listed with its own attributes and never entered.
// False when it cannot be listed (the last error set) or `visit` stopped it.
bool platformListOpenDirectory(PlatformHandle directory, PlatformListedItemFunction visit, void* context);

// Whether `name` is "." or "..", the entries a listing passes over.
bool platformIsDotEntry(const wchar_t* name);
