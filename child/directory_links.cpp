#include "child/directory_links.h"

#include <string.h>
#include <wchar.h>

#include "shared/launcher_state.h"
#include "platform/directory_listing.h"
#include "platform/tree_deletion.h"

// The walk's path: one buffer for every level, each level appending its
// entry's name after a backslash and cutting it off again. Beside it, the
// final path of the directory whose files are being looked at, valid for
// the path length `finalFor` (0: none yet), and room for a file's.
struct WalkPath {
  wchar_t units[kPathCapacity];
  size_t length;
  wchar_t directoryFinal[kPlatformFinalPathCapacity];
  size_t finalFor;
  wchar_t fileFinal[kPlatformFinalPathCapacity];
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

// Whether `final` is `directory` followed by "\name", letter case aside.
static bool isOwnPath(const wchar_t* final, const wchar_t* directory, const wchar_t* name) {
  size_t length = wcslen(directory);
  return _wcsnicmp(final, directory, length) == 0 && final[length] == L'\\' && _wcsicmp(final + length + 1, name) == 0;
}

// Whether the file `name` in the directory in `path` is a link: listed as
// a reparse point, or found by the system at a path other than its own
// (its directory's final path, "\" and its name), as a Unix symbolic link
// under Wine is. A file that cannot be opened at all counts as a link too:
// a link that leads nowhere, or one whose destination this user cannot
// open; removing it as one deletes at most the file itself.
static bool isFileLink(WalkPath* path, const PlatformDirectoryEntry& entry) {
  if ((entry.attributes & kPlatformAttributeReparsePoint) != 0) return true;
  if (path->finalFor != path->length) {
    if (platformFinalPath(path->units, path->directoryFinal) != 0) return true;
    path->finalFor = path->length;
  }
  size_t length = path->length;
  if (!descend(path, entry.name)) return true;
  bool own = platformFinalPath(path->units, path->fileFinal) == 0 &&
             isOwnPath(path->fileFinal, path->directoryFinal, entry.name);
  ascend(path, length);
  return !own;
}

static bool removeFileLink(WalkPath* path, const PlatformDirectoryEntry& entry) {
  size_t length = path->length;
  if (!descend(path, entry.name)) return false;
  bool removed = platformDeleteFileEntry(path->units, (entry.attributes & kPlatformAttributeReparsePoint) == 0) == 0;
  ascend(path, length);
  return removed;
}

static bool clearDirectory(WalkPath* path);

// One entry of the directory in `path`: a directory link or a file link is
// removed, a plain directory walked, a plain file left to the shell.
static bool clearEntry(WalkPath* path, const PlatformDirectoryEntry& entry) {
  if ((entry.attributes & kPlatformAttributeDirectory) == 0) {
    return !isFileLink(path, entry) || removeFileLink(path, entry);
  }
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
    // A level below may have replaced the directory's final path.
    if (path->finalFor > path->length) path->finalFor = 0;
  } while (clear && platformListNext(listing, &entry));
  platformListClose(listing);
  return clear;
}

bool removeDirectoryLinks(const wchar_t* directory) {
  // About 24 KiB of stack: walks run at the same time on the main thread
  // (the sweep) and on a console handler's thread (a clean-up).
  WalkPath path;
  size_t length = wcslen(directory);
  if (length + 1 > kPathCapacity) return false;
  memcpy(path.units, directory, (length + 1) * sizeof(wchar_t));
  path.length = length;
  path.finalFor = 0;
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

uint32_t deleteFileLinkSafe(const wchar_t* path) {
  const wchar_t* separator = wcsrchr(path, L'\\');
  size_t length = wcslen(path);
  if (separator == nullptr || separator == path || length + 1 > kPathCapacity) return kPlatformErrorPathNotFound;
  WalkPath walk;
  PlatformDirectoryEntry entry;
  size_t parentLength = static_cast<size_t>(separator - path);
  size_t nameLength = length - parentLength - 1;
  if (nameLength + 1 > kPlatformEntryNameCapacity) return kPlatformErrorPathNotFound;
  wmemcpy(walk.units, path, parentLength);
  walk.units[parentLength] = L'\0';
  walk.length = parentLength;
  walk.finalFor = 0;
  wmemcpy(entry.name, separator + 1, nameLength + 1);
  entry.attributes = platformFileAttributes(path);
  bool replaceFirst = entry.attributes != kPlatformInvalidFileAttributes &&
                      (entry.attributes & kPlatformAttributeReparsePoint) == 0 && isFileLink(&walk, entry);
  return platformDeleteFileEntry(path, replaceFirst);
}
