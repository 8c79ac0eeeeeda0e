#include "child/directory_links.h"

#include <string.h>
#include <wchar.h>

#include "shared/launcher_state.h"
#include "platform/directory_listing.h"
#include "platform/tree_deletion.h"

// The walk's path: one buffer for every level, each level appending its
// entry's name after a backslash and cutting it off again.
struct WalkPath {
  wchar_t units[kPathCapacity];
  size_t length;
};

// Appends "\name"; false, with the path unchanged, when it would not fit.
static bool descend(WalkPath* path, const wchar_t* name) {
  size_t added = wcslen(name);
  if (path->length + 1 + added + 1 > kPathCapacity) return false;
  path->units[path->length] = L'\\';
  memcpy(path->units + path->length + 1, name, (added + 1) * sizeof(wchar_t));
  path->length += 1 + added;
  return true;
}

static void ascend(WalkPath* path, size_t length) {
  path->length = length;
  path->units[length] = L'\0';
}

static bool clearDirectory(WalkPath* path);

// One entry of the directory in `path`: a directory link is removed, a
// plain directory walked, anything else left alone.
static bool clearEntry(WalkPath* path, const PlatformDirectoryEntry& entry) {
  if ((entry.attributes & kPlatformAttributeDirectory) == 0) return true;
  size_t length = path->length;
  if (!descend(path, entry.name)) return false;
  bool clear = (entry.attributes & kPlatformAttributeReparsePoint) != 0
                   ? platformRemoveDirectory(path->units) == 0
                   : clearDirectory(path);
  ascend(path, length);
  return clear;
}

// Each level keeps its listing open while it walks the levels below it;
// the depth is bounded by the buffer: every level adds at least two units.
static bool clearDirectory(WalkPath* path) {
  PlatformDirectoryEntry entry;
  PlatformHandle listing = platformListFirst(path->units, &entry);
  if (listing == nullptr) return true;
  bool clear = true;
  do {
    clear = clearEntry(path, entry);
  } while (clear && platformListNext(listing, &entry));
  platformListClose(listing);
  return clear;
}

bool removeDirectoryLinks(const wchar_t* directory) {
  WalkPath path;
  size_t length = wcslen(directory);
  if (length + 1 > kPathCapacity) return false;
  memcpy(path.units, directory, (length + 1) * sizeof(wchar_t));
  path.length = length;
  return clearDirectory(&path);
}

bool deleteTreeLinkSafe(const wchar_t* path) {
  // The path, its terminator and a second NUL: whatever the caller's storage
  // holds past the terminator is left behind, so the shell never reads a
  // second path from it.
  wchar_t list[kPathCapacity + 1];
  size_t length = wcslen(path);
  if (length == 0 || length + 1 > kPathCapacity) return false;
  wmemcpy(list, path, length);
  list[length] = L'\0';
  list[length + 1] = L'\0';
  if (!removeDirectoryLinks(list)) return false;
  platformDeleteTree(list);
  return true;
}
