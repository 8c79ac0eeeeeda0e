#include "launcher/child/tree_deletion.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "launcher/shared/launcher_state.h"
#include "launcher/platform/directory_listing.h"
#include "launcher/platform/handle_identity.h"
#include "launcher/platform/name_comparison.h"
#include "launcher/platform/tree_deletion.h"

// The walk's path: the final path of the entry being looked at ("\\?\..."),
// one buffer for every level, each level appending its entry's name after a
// backslash and cutting it off again.
struct WalkPath {
  wchar_t units[kPlatformFinalPathCapacity];
  size_t length;
};

// What an open handle turned out to be, at the place the walk expected it.
enum FoundEntry : uint32_t {
  kFoundFile,
  kFoundDirectory,
  // A Windows link (any reparse point), opened as itself.
  kFoundLink,
  // Found at another path than the walk's: under Wine, the destination of a
  // Unix symbolic link; or something moved there meanwhile.
  kFoundElsewhere,
  // Its attributes or final path could not be read.
  kFoundUnknown,
};

// A listed entry of the kind the handle does not show: it was replaced
// since the listing, and is left for a later walk to list afresh.
enum : uint32_t { kErrorReplacedMeanwhile = kPlatformErrorAccessDenied };

// ---------------------------------------------------------------------------
// Paths

// Whether `name` is one component below a directory: not empty, "." or
// "..", and without a separator or a stream's colon.
static bool isOneComponent(const wchar_t* name) {
  return name[0] != L'\0' && !platformIsDotEntry(name) && wcspbrk(name, L"\\/:") == nullptr;
}

// Appends "\name"; false, with the path unchanged, for a name that is not
// one component or that would not fit: that branch is then left, never cut
// short.
static bool descend(WalkPath* path, const wchar_t* name) {
  size_t added = wcslen(name);
  if (!isOneComponent(name)) return false;
  if (path->length + 1 + added + 1 > kPlatformFinalPathCapacity) return false;
  path->units[path->length] = L'\\';
  memcpy(path->units + path->length + 1, name, (added + 1) * sizeof(wchar_t));
  path->length += 1 + added;
  return true;
}

static void ascend(WalkPath* path, size_t length) {
  path->length = length;
  path->units[length] = L'\0';
}

// Whether `path` is a full path of a form the walk takes: a drive's
// ("X:\"), a share's ("\\server\...") or one already in the long form
// ("\\?\...").
static bool isFullPath(const wchar_t* path) {
  bool drive = path[0] != L'\0' && path[1] == L':' && path[2] == L'\\';
  bool share = path[0] == L'\\' && path[1] == L'\\';
  return drive || share;
}

// Into `walk`, the final path at which the entry `path` names must be
// found: its parent's final path (the parent opened and asked, every link
// above resolved), "\" and its own name. False for a path of another form,
// one whose parent cannot be opened, or one that would not fit.
static bool expectedPathOf(const wchar_t* path, WalkPath* walk) {
  size_t length = wcslen(path);
  if (length == 0 || length + 1 > kPathCapacity || !isFullPath(path)) return false;
  const wchar_t* separator = wcsrchr(path, L'\\');
  size_t parentLength = static_cast<size_t>(separator - path);
  if (parentLength < 2 || !isOneComponent(separator + 1)) return false;
  // The parent, with the backslash of a drive's root kept ("X:\").
  PathBuffer parent;
  size_t kept = path[parentLength - 1] == L':' ? parentLength + 1 : parentLength;
  wmemcpy(parent, path, kept);
  parent[kept] = L'\0';
  PlatformHandle handle;
  if (platformOpenEntry(parent, kPlatformEntryToInspect, &handle) != 0) return false;
  uint32_t error = platformHandleFinalPath(handle, walk->units);
  platformCloseEntry(handle);
  if (error != 0) return false;
  walk->length = wcslen(walk->units);
  // A drive's root ends in its backslash already.
  if (walk->length != 0 && walk->units[walk->length - 1] == L'\\') ascend(walk, walk->length - 1);
  return descend(walk, separator + 1);
}

// ---------------------------------------------------------------------------
// Handles

// What `entry`, opened at `walk`'s path, is; its attributes into
// `*attributes`.
static FoundEntry examine(PlatformHandle entry, const WalkPath* walk, uint32_t* attributes) {
  if (platformHandleAttributes(entry, attributes) != 0) return kFoundUnknown;
  wchar_t found[kPlatformFinalPathCapacity];
  if (platformHandleFinalPath(entry, found) != 0) return kFoundUnknown;
  if (!platformSameNameIgnoringCase(found, walk->units)) return kFoundElsewhere;
  if ((*attributes & kPlatformAttributeReparsePoint) != 0) return kFoundLink;
  return (*attributes & kPlatformAttributeDirectory) != 0 ? kFoundDirectory : kFoundFile;
}

// Clears the read-only attribute where it is set, then marks the entry for
// deletion; it goes when the handle is closed.
static uint32_t deleteOpenEntry(PlatformHandle entry, uint32_t attributes) {
  if ((attributes & kPlatformAttributeReadOnly) != 0) {
    uint32_t error = platformClearReadOnly(entry, attributes);
    if (error != 0) return error;
  }
  return platformDeleteThroughHandle(entry);
}

// ---------------------------------------------------------------------------
// The walk

// The entries of one directory's listing: names in one heap block, each
// terminated, and beside each its attributes.
struct ListedEntries {
  wchar_t* names;
  size_t namesUsed;
  size_t namesCapacity;
  uint32_t* attributes;
  uint32_t count;
  uint32_t capacity;
};

// Grows `*block` (of `*capacity` items of `size` bytes) to hold `needed`.
static bool reserve(void** block, size_t* capacity, size_t needed, size_t size) {
  if (needed <= *capacity) return true;
  size_t grown = *capacity < 64 ? 64 : *capacity * 2;
  while (grown < needed) grown *= 2;
  void* moved = realloc(*block, grown * size);
  if (moved == nullptr) return false;
  *block = moved;
  *capacity = grown;
  return true;
}

static bool collectEntry(void* context, const PlatformListedItem& item) {
  ListedEntries& list = *static_cast<ListedEntries*>(context);
  size_t units = wcslen(item.name) + 1;
  size_t capacity = list.capacity;
  if (!reserve(reinterpret_cast<void**>(&list.names), &list.namesCapacity, list.namesUsed + units, sizeof(wchar_t)) ||
      !reserve(reinterpret_cast<void**>(&list.attributes), &capacity, list.count + 1, sizeof(uint32_t))) {
    return false;
  }
  list.capacity = static_cast<uint32_t>(capacity);
  wmemcpy(list.names + list.namesUsed, item.name, units);
  list.namesUsed += units;
  list.attributes[list.count++] = item.attributes;
  return true;
}

static uint32_t deleteEntry(WalkPath* walk, bool listedDirectory);

// Deletes what the open directory `directory` (at `walk`'s path) holds. The
// whole listing is read before the first deletion, so that each level
// keeps its names and no more while the levels below it are walked.
static void emptyDirectory(PlatformHandle directory, WalkPath* walk) {
  ListedEntries list = {};
  platformListOpenDirectory(directory, collectEntry, &list);
  size_t length = walk->length;
  const wchar_t* name = list.names;
  for (uint32_t i = 0; i < list.count; ++i, name += wcslen(name) + 1) {
    if (!descend(walk, name)) continue;
    deleteEntry(walk, (list.attributes[i] & kPlatformAttributeDirectory) != 0);
    ascend(walk, length);
  }
  free(list.names);
  free(list.attributes);
}

// Deletes the open entry as what it turned out to be: a file or a Windows
// link at once, a directory once it has been emptied. kFoundElsewhere and
// kFoundUnknown are left to the caller.
static uint32_t deleteExamined(PlatformHandle entry, WalkPath* walk, FoundEntry found, uint32_t attributes,
                               bool listedDirectory) {
  if (found == kFoundLink) return deleteOpenEntry(entry, attributes);
  if ((found == kFoundDirectory) != listedDirectory) return kErrorReplacedMeanwhile;
  if (found == kFoundDirectory) {
    // Cleared first: a read-only directory may refuse to lose its entries.
    if ((attributes & kPlatformAttributeReadOnly) != 0) {
      uint32_t error = platformClearReadOnly(entry, attributes);
      if (error != 0) return error;
      attributes &= ~static_cast<uint32_t>(kPlatformAttributeReadOnly);
    }
    emptyDirectory(entry, walk);
  }
  return deleteOpenEntry(entry, attributes);
}

// Deletes the entry at `walk`'s path, listed as a directory or not. A file
// that a handle reaches elsewhere (a Unix link to a file, under Wine) has
// its name taken by a file of the walk's own, which then goes; a directory
// found elsewhere (a Unix link to a directory) is left. 0, or the code of
// the call that failed.
static uint32_t deleteEntry(WalkPath* walk, bool listedDirectory) {
  PlatformHandle entry;
  uint32_t error = platformOpenEntry(walk->units, listedDirectory ? kPlatformEntryToEmpty : kPlatformEntryToDelete,
                                     &entry);
  if (error != 0) return error;
  uint32_t attributes = 0;
  FoundEntry found = examine(entry, walk, &attributes);
  if (found == kFoundFile || found == kFoundDirectory || found == kFoundLink) {
    error = deleteExamined(entry, walk, found, attributes, listedDirectory);
  } else {
    error = kErrorReplacedMeanwhile;
  }
  platformCloseEntry(entry);
  if (found == kFoundElsewhere && !listedDirectory) error = platformDeleteByReplacing(walk->units);
  return error;
}

// ---------------------------------------------------------------------------
// Entry points

bool deleteTree(const wchar_t* path) {
  // About 8 KiB of stack for the path, and per level a small frame with the
  // listing on the heap: walks run at the same time on the main thread (the
  // sweep) and on a console handler's thread (a clean-up).
  WalkPath walk;
  if (!expectedPathOf(path, &walk)) return false;
  uint32_t error = deleteEntry(&walk, true);
  return error == 0 || error == kPlatformErrorFileNotFound || error == kPlatformErrorPathNotFound;
}

uint32_t deleteFileEntry(const wchar_t* path) {
  WalkPath walk;
  if (!expectedPathOf(path, &walk)) {
    return isFullPath(path) ? kPlatformErrorPathNotFound : kPlatformErrorBadPathname;
  }
  return deleteEntry(&walk, false);
}

uint32_t moveEntry(const wchar_t* from, const wchar_t* to) {
  WalkPath walk;
  if (!isFullPath(to) || !expectedPathOf(from, &walk)) return kPlatformErrorBadPathname;
  PlatformHandle entry;
  uint32_t error = platformOpenEntry(walk.units, kPlatformEntryToDelete, &entry);
  if (error != 0) return error;
  uint32_t attributes = 0;
  FoundEntry found = examine(entry, &walk, &attributes);
  error = found == kFoundDirectory || found == kFoundFile ? platformRenameThroughHandle(entry, to)
                                                          : kPlatformErrorAccessDenied;
  platformCloseEntry(entry);
  return error;
}
