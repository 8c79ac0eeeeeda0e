#include "launcher/extraction/extraction_tree.h"

#include <stdlib.h>
#include <string.h>

#include "launcher/shared/failure_report.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/shared/messages.h"
#include "launcher/extraction/directory_creation.h"
#include "launcher/extraction/entry_names.h"
#include "launcher/extraction/extraction_times.h"
#include "launcher/platform/confined_files.h"
#include "launcher/platform/files.h"
#include "launcher/platform/handle_identity.h"
#include "launcher/platform/locks.h"
#include "launcher/platform/name_comparison.h"
#include "launcher/platform/private_directory.h"

ExtractionTree* extractionTree;

enum : uint32_t { kFirstSlots = 1024 };

// A directory below T that this launch holds open, under the part of an
// entry's name that leads to it ("lib\pkg").
struct HeldDirectory {
  wchar_t* name;  // a heap copy of `length` units, not terminated; null: a free slot
  uint32_t length;
  uint32_t hash;
  PlatformHandle handle;
};

// File numbers of what this launch made, in open addressing; 0 marks a
// free slot, so the number 0 is kept aside.
struct NumberSet {
  uint64_t* slots;
  uint32_t capacity;
  uint32_t count;
  bool holdsZero;
};

struct ExtractionTree {
  PlatformLock lock;
  PlatformHandle target;
  wchar_t targetFinalPath[kPlatformFinalPathCapacity];
  uint32_t targetFinalLength;
  HeldDirectory* directories;
  uint32_t directoryCapacity;
  uint32_t directoryCount;
  NumberSet directoryNumbers;
  NumberSet fileNumbers;
};

// ---- the records -------------------------------------------------------------

static uint32_t nameHash(const wchar_t* name, uint32_t length) {
  uint32_t hash = 2166136261u;
  for (uint32_t i = 0; i < length; ++i) hash = (hash ^ upperAscii(name[i])) * 16777619u;
  return hash;
}

static bool sameName(const HeldDirectory& held, const wchar_t* name, uint32_t length, uint32_t hash) {
  if (held.hash != hash || held.length != length) return false;
  for (uint32_t i = 0; i < length; ++i) {
    if (upperAscii(held.name[i]) != upperAscii(name[i])) return false;
  }
  return true;
}

static HeldDirectory* directorySlot(HeldDirectory* slots, uint32_t capacity, const wchar_t* name, uint32_t length,
                                    uint32_t hash) {
  for (uint32_t i = hash & (capacity - 1);; i = (i + 1) & (capacity - 1)) {
    if (slots[i].name == nullptr || sameName(slots[i], name, length, hash)) return &slots[i];
  }
}

static PlatformHandle findDirectory(ExtractionTree& tree, const wchar_t* name, uint32_t length) {
  if (length == 0) return tree.target;
  if (tree.directoryCapacity == 0) return nullptr;
  HeldDirectory* slot =
      directorySlot(tree.directories, tree.directoryCapacity, name, length, nameHash(name, length));
  return slot->name == nullptr ? nullptr : slot->handle;
}

// The table at twice its size once it is half full, so that a probe stays
// short. False when the memory cannot be had.
static bool roomForDirectory(ExtractionTree& tree) {
  if ((tree.directoryCount + 1) * 2 <= tree.directoryCapacity) return true;
  uint32_t capacity = tree.directoryCapacity == 0 ? kFirstSlots : tree.directoryCapacity * 2;
  if (capacity < tree.directoryCapacity) return false;
  HeldDirectory* slots = static_cast<HeldDirectory*>(calloc(capacity, sizeof(HeldDirectory)));
  if (slots == nullptr) return false;
  for (uint32_t i = 0; i < tree.directoryCapacity; ++i) {
    const HeldDirectory& held = tree.directories[i];
    if (held.name != nullptr) *directorySlot(slots, capacity, held.name, held.length, held.hash) = held;
  }
  free(tree.directories);
  tree.directories = slots;
  tree.directoryCapacity = capacity;
  return true;
}

static bool holdDirectory(ExtractionTree& tree, const wchar_t* name, uint32_t length, PlatformHandle handle) {
  if (!roomForDirectory(tree)) return false;
  wchar_t* copy = static_cast<wchar_t*>(malloc(length * sizeof(wchar_t)));
  if (copy == nullptr) return false;
  memcpy(copy, name, length * sizeof(wchar_t));
  uint32_t hash = nameHash(name, length);
  *directorySlot(tree.directories, tree.directoryCapacity, name, length, hash) = {copy, length, hash, handle};
  ++tree.directoryCount;
  return true;
}

static uint32_t numberHash(uint64_t number) {
  number *= 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(number >> 32);
}

static uint64_t* numberSlot(uint64_t* slots, uint32_t capacity, uint64_t number) {
  for (uint32_t i = numberHash(number) & (capacity - 1);; i = (i + 1) & (capacity - 1)) {
    if (slots[i] == 0 || slots[i] == number) return &slots[i];
  }
}

static bool holdsNumber(const NumberSet& set, uint64_t number) {
  if (number == 0) return set.holdsZero;
  return set.capacity != 0 && *numberSlot(set.slots, set.capacity, number) == number;
}

static bool addNumber(NumberSet& set, uint64_t number) {
  if (number == 0) {
    set.holdsZero = true;
    return true;
  }
  if ((set.count + 1) * 2 > set.capacity) {
    uint32_t capacity = set.capacity == 0 ? kFirstSlots : set.capacity * 2;
    if (capacity < set.capacity) return false;
    uint64_t* slots = static_cast<uint64_t*>(calloc(capacity, sizeof(uint64_t)));
    if (slots == nullptr) return false;
    for (uint32_t i = 0; i < set.capacity; ++i) {
      if (set.slots[i] != 0) *numberSlot(slots, capacity, set.slots[i]) = set.slots[i];
    }
    free(set.slots);
    set.slots = slots;
    set.capacity = capacity;
  }
  uint64_t* slot = numberSlot(set.slots, set.capacity, number);
  if (*slot == 0) ++set.count;
  *slot = number;
  return true;
}

// ---- the checks ----------------------------------------------------------------

static bool isLink(PlatformHandle handle) {
  uint32_t attributes = 0;
  return platformHandleAttributes(handle, &attributes) != 0 || (attributes & kPlatformAttributeReparsePoint) != 0;
}

// Whether the handle is no link and the system finds it strictly below T.
// Under Wine a handle opened on a Unix symbolic link reaches what the link
// leads to, whose final path then lies elsewhere.
static bool isConfined(const ExtractionTree& tree, PlatformHandle handle) {
  if (isLink(handle)) return false;
  wchar_t finalPath[kPlatformFinalPathCapacity];
  if (platformHandleFinalPath(handle, finalPath) != 0) return false;
  if (memcmp(finalPath, tree.targetFinalPath, tree.targetFinalLength * sizeof(wchar_t)) != 0) return false;
  return finalPath[tree.targetFinalLength] == L'\\' && finalPath[tree.targetFinalLength + 1] != L'\0';
}

// Whether the handle is confined and its file number is among `made`.
static bool isMadeByThisLaunch(ExtractionTree& tree, PlatformHandle handle, const NumberSet& made) {
  if (!isConfined(tree, handle)) return false;
  uint64_t number = 0;
  if (platformHandleFileNumber(handle, &number) != 0) return false;
  platformLockAcquire(&tree.lock);
  bool held = holdsNumber(made, number);
  platformLockRelease(&tree.lock);
  return held;
}

// Records the new object's number among `made`; false when it is no
// confined object or its number cannot be had or kept.
static TreeOutcome recordMade(ExtractionTree& tree, PlatformHandle handle, NumberSet& made, TreeOutcome refused) {
  if (!isConfined(tree, handle)) return refused;
  uint64_t number = 0;
  if (platformHandleFileNumber(handle, &number) != 0) return refused;
  platformLockAcquire(&tree.lock);
  bool kept = addNumber(made, number);
  platformLockRelease(&tree.lock);
  return kept ? kTreeDone : kTreeOutOfMemory;
}

// ---- the target directory ------------------------------------------------------

// The last backslash of `text`, or null.
static const wchar_t* lastSeparator(const wchar_t* text) {
  const wchar_t* last = nullptr;
  for (; *text != L'\0'; ++text) {
    if (*text == L'\\') last = text;
  }
  return last;
}

[[noreturn]] static void refuseTargetDirectory() {
  fatalPathFailure(kMessageTargetDirectoryFailedFormat, launcherState.targetDirectory);
}

// T's parent as a path that opens it ("C:" alone would be the drive's
// current directory, so a drive keeps its backslash), and T's own name.
static const wchar_t* splitTarget(PathBuffer parent) {
  const wchar_t* path = launcherState.targetDirectory;
  const wchar_t* separator = lastSeparator(path);
  if (separator == nullptr) {
    parent[0] = L'.';
    parent[1] = L'\0';
    return path;
  }
  size_t length = static_cast<size_t>(separator - path);
  if (length == 2 && path[1] == L':') ++length;
  memcpy(parent, path, length * sizeof(wchar_t));
  parent[length] = L'\0';
  return separator + 1;
}

// Whether T's handle is no link and lies where its parent's final path and
// its name say, letter case aside.
static bool targetLiesInItsParent(ExtractionTree& tree, const wchar_t* parentFinalPath, const wchar_t* name) {
  if (isLink(tree.target)) return false;
  if (platformHandleFinalPath(tree.target, tree.targetFinalPath) != 0) return false;
  wchar_t expected[kPlatformFinalPathCapacity];
  size_t length = wcslen(parentFinalPath);
  size_t nameLength = wcslen(name);
  if (length + 1 + nameLength >= kPlatformFinalPathCapacity) return false;
  memcpy(expected, parentFinalPath, length * sizeof(wchar_t));
  if (length == 0 || expected[length - 1] != L'\\') expected[length++] = L'\\';
  memcpy(expected + length, name, (nameLength + 1) * sizeof(wchar_t));
  if (!platformSameNameIgnoringCase(expected, tree.targetFinalPath)) return false;
  tree.targetFinalLength = static_cast<uint32_t>(wcslen(tree.targetFinalPath));
  return true;
}

bool makeTargetDirectory() {
  if (extractionTree != nullptr) return true;
  createParentDirectories(launcherState.targetDirectory);
  PathBuffer parentPath;
  const wchar_t* name = splitTarget(parentPath);
  ExtractionTree* tree = static_cast<ExtractionTree*>(calloc(1, sizeof(ExtractionTree)));
  if (tree == nullptr) fatalError(kMessageAllocationFailed);
  PlatformHandle parent = nullptr;
  uint32_t error = platformOpenDirectory(parentPath, &parent);
  wchar_t parentFinalPath[kPlatformFinalPathCapacity];
  if (error == 0) error = platformHandleFinalPath(parent, parentFinalPath);
  if (error == 0) {
    error = platformCreatePrivateDirectoryIn(parent, name, static_cast<uint32_t>(wcslen(name)), &tree->target);
  }
  if (parent != nullptr) platformCloseHandle(parent);
  if (error != 0) {
    free(tree);
    return false;
  }
  launcherState.targetDirectoryCreated = true;
  extractionTree = tree;
  // Made, but not where its name says: someone changed the way to it.
  if (!targetLiesInItsParent(*tree, parentFinalPath, name)) refuseTargetDirectory();
  return true;
}

void createTargetDirectory() {
  if (!makeTargetDirectory()) refuseTargetDirectory();
}

// ---- directories and files below it --------------------------------------------

// One new directory, `length` units of `name`, in `parent`; or, where the
// name is taken, the directory there when this launch made it.
static TreeOutcome makeDirectory(ExtractionTree& tree, PlatformHandle parent, const wchar_t* name, uint32_t length,
                                 PlatformHandle* made) {
  uint32_t error = platformCreateDirectoryIn(parent, name, length, made);
  if (error == 0) {
    TreeOutcome outcome = recordMade(tree, *made, tree.directoryNumbers, kTreeDirectoryRefused);
    if (outcome != kTreeDone) platformCloseHandle(*made);
    return outcome;
  }
  if (error != kPlatformErrorAlreadyExists) return kTreeOpenRefused;
  // A file in the way shows, as ever, as the failure to open the entry's.
  if (platformOpenDirectoryIn(parent, name, length, made) != 0) return kTreeOpenRefused;
  if (isMadeByThisLaunch(tree, *made, tree.directoryNumbers)) return kTreeDone;
  platformCloseHandle(*made);
  return kTreeDirectoryRefused;
}

// The length of the part of `name` before its last separator below
// `before` units; 0 (T) when there is none.
static uint32_t parentLength(const wchar_t* name, uint32_t before) {
  while (before > 0 && name[before - 1] != L'\\') --before;
  return before == 0 ? 0 : before - 1;
}

static PlatformHandle findHeld(ExtractionTree& tree, const wchar_t* name, uint32_t length) {
  platformLockAcquire(&tree.lock);
  PlatformHandle held = findDirectory(tree, name, length);
  platformLockRelease(&tree.lock);
  return held;
}

// Whether a component of `name` is empty (a separator at its start, or
// two together): the system makes no such name in a directory.
static bool hasEmptyComponent(const wchar_t* name) {
  if (name[0] == L'\\') return true;
  for (; *name != L'\0'; ++name) {
    if (name[0] == L'\\' && name[1] == L'\\') return true;
  }
  return false;
}

bool findEntryDirectory(const wchar_t* name, PlatformHandle* directory) {
  ExtractionTree& tree = *extractionTree;
  if (hasEmptyComponent(name)) return false;
  PlatformHandle held = findHeld(tree, name, parentLength(name, static_cast<uint32_t>(wcslen(name))));
  if (held == nullptr) return false;
  *directory = held;
  return true;
}

TreeOutcome holdEntryDirectory(const wchar_t* name, PlatformHandle* directory, uint32_t* refusedLength) {
  ExtractionTree& tree = *extractionTree;
  if (hasEmptyComponent(name)) return kTreeOpenRefused;
  uint32_t end = parentLength(name, static_cast<uint32_t>(wcslen(name)));
  // The deepest directory on the way that this launch holds already.
  uint32_t known = end;
  PlatformHandle parent = findHeld(tree, name, known);
  while (parent == nullptr) {
    known = parentLength(name, known);
    parent = findHeld(tree, name, known);
  }
  // Then every one below it, made in turn.
  while (known < end) {
    uint32_t start = known == 0 ? 0 : known + 1;
    uint32_t stop = start;
    while (stop < end && name[stop] != L'\\') ++stop;
    PlatformHandle made = nullptr;
    TreeOutcome outcome = makeDirectory(tree, parent, name + start, stop - start, &made);
    if (outcome == kTreeDone) {
      platformLockAcquire(&tree.lock);
      bool kept = holdDirectory(tree, name, stop, made);
      platformLockRelease(&tree.lock);
      if (!kept) {
        platformCloseHandle(made);
        outcome = kTreeOutOfMemory;
      }
    }
    if (outcome != kTreeDone) {
      *refusedLength = stop;
      return outcome;
    }
    parent = made;
    known = stop;
  }
  *directory = parent;
  return kTreeDone;
}

TreeOutcome openEntryFile(PlatformHandle directory, const wchar_t* name, PlatformHandle* file) {
  ExtractionTree& tree = *extractionTree;
  const wchar_t* leaf = lastSeparator(name);
  leaf = leaf == nullptr ? name : leaf + 1;
  uint32_t length = static_cast<uint32_t>(wcslen(leaf));
  uint32_t error = platformCreateFileIn(directory, leaf, length, file);
  if (error == 0) {
    EXTRACTION_CLOCK(check);
    TreeOutcome outcome = recordMade(tree, *file, tree.fileNumbers, kTreeOpenRefused);
    EXTRACTION_TIME(kPhaseOpenCheck, check);
    if (outcome != kTreeDone) platformCloseHandle(*file);
    return outcome;
  }
  // A later entry of the same name: only this launch's own file is
  // written again, and only once it is empty.
  if (error != kPlatformErrorAlreadyExists) return kTreeOpenRefused;
  if (platformOpenFileIn(directory, leaf, length, file) != 0) return kTreeOpenRefused;
  if (isMadeByThisLaunch(tree, *file, tree.fileNumbers) && platformEmptyFile(*file) == 0) return kTreeDone;
  platformCloseHandle(*file);
  return kTreeOpenRefused;
}

PlatformHandle heldTreeDirectory(const wchar_t* relative) {
  if (extractionTree == nullptr) return nullptr;
  return findHeld(*extractionTree, relative, static_cast<uint32_t>(wcslen(relative)));
}

void releaseExtractionTree() {
  ExtractionTree* tree = extractionTree;
  if (tree == nullptr) return;
  extractionTree = nullptr;
  for (uint32_t i = 0; i < tree->directoryCapacity; ++i) {
    HeldDirectory& held = tree->directories[i];
    if (held.name == nullptr) continue;
    platformCloseHandle(held.handle);
    free(held.name);
  }
  if (tree->target != nullptr) platformCloseHandle(tree->target);
  free(tree->directories);
  free(tree->directoryNumbers.slots);
  free(tree->fileNumbers.slots);
  free(tree);
}
