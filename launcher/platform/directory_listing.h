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

enum : uint32_t {
  // What a listing returns when its `visit` stopped it: no system code is
  // this large.
  kPlatformListingStopped = 0xFFFFFFFFu,
};

// NtQueryDirectoryFile over `directory`, a directory handle opened with
// FILE_LIST_DIRECTORY and synchronous access, from its first entry: every
// entry but "." and ".." with its size and last-write time, without a
// system call per entry and without the short names that FindFirstFileW's
// class makes the system compute. The entries are the directory's own:
// a link among them is listed with its own attributes and never entered.
// Returns 0 once every entry was visited, kPlatformListingStopped when
// `visit` stopped it, otherwise the system's code of the failure, taken
// where it happened: ERROR_PROC_NOT_FOUND without NtQueryDirectoryFile,
// ERROR_NOT_ENOUGH_MEMORY without a buffer, ERROR_READ_FAULT for a query
// that fails, ERROR_FILENAME_EXCED_RANGE for a name longer than any the
// system makes.
uint32_t platformListOpenDirectory(PlatformHandle directory, PlatformListedItemFunction visit, void* context);

// Whether `name` is "." or "..", the entries a listing passes over.
bool platformIsDotEntry(const wchar_t* name);
