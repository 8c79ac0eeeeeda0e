#include "launcher/cache/sweep.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "launcher/cache/cache_paths.h"
#include "launcher/cache/completion_head.h"
#include "launcher/cache/executable_identity.h"
#include "launcher/cache/mode_record.h"
#include "launcher/cache/record_bytes.h"
#include "launcher/child/own_module_path.h"
#include "launcher/child/tree_deletion.h"
#include "launcher/shared/launch_halt.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/platform/cache_files.h"
#include "launcher/platform/file_prefix.h"
#include "launcher/platform/file_presence.h"
#include "launcher/platform/files.h"
#include "launcher/platform/name_comparison.h"
#include "launcher/platform/private_directory.h"
#include "launcher/platform/process_liveness.h"
#include "launcher/platform/system_time.h"
#include "launcher/platform/text_copies.h"

enum : uint32_t {
  // How long one launch goes on taking up directories, in 100-ns units of
  // the system time: the launcher's exit waits for the sweep when the child
  // ends first, so that a short-lived program stays quick. A directory
  // begun is finished; the next launch goes on with the rest.
  kSweepBudget = 200 * 10000,
  // The most a completion record's head can take: the fixed fields and its
  // two texts at their longest.
  kRecordHeadMostBytes = kCompletionHeaderSize + 4 + 2 * (kFirstEntryPathCapacity - 1) + 4 +
                         2 * (kOwnModulePathCapacity - 1),
};

// The plain directories of the cache's folder, heap copies, as many as the
// folder holds.
struct SweepList {
  wchar_t** names;
  uint32_t count;
  uint32_t capacity;
};

static bool collectDirectory(void* context, const PlatformListedItem& item) {
  SweepList& list = *static_cast<SweepList*>(context);
  bool plainDirectory = (item.attributes & kPlatformAttributeDirectory) != 0 &&
                        (item.attributes & kPlatformAttributeReparsePoint) == 0;
  if (!plainDirectory) return true;
  if (list.count == list.capacity) {
    uint32_t wanted = list.capacity < 256 ? 256 : list.capacity * 2;
    void* grown = realloc(list.names, static_cast<size_t>(wanted) * sizeof(wchar_t*));
    // Out of memory: the sweep goes on with what it has, best effort.
    if (grown == nullptr) return false;
    list.names = static_cast<wchar_t**>(grown);
    list.capacity = wanted;
  }
  wchar_t* copy = platformDuplicateText(item.name);
  if (copy != nullptr) list.names[list.count++] = copy;
  return true;
}

// A unit that the packer leaves in a cache directory's <name>.
static bool isNameUnit(wchar_t unit) {
  return (unit >= L'a' && unit <= L'z') || (unit >= L'A' && unit <= L'Z') || (unit >= L'0' && unit <= L'9') ||
         unit == L'-' || unit == L'_' || unit == L'.';
}

// Where the digest of a sibling's name "<name>-<digest><suffix>" begins, the
// suffix empty or beginning with '.'; null for a name of any other form.
static const wchar_t* digestOf(const wchar_t* name) {
  for (const wchar_t* dash = wcschr(name, L'-'); dash != nullptr; dash = wcschr(dash + 1, L'-')) {
    const wchar_t* digest = dash + 1;
    uint32_t digits = 0;
    while (digits < kCacheDigestChars && cacheIsDigestDigit(static_cast<uint16_t>(digest[digits]))) ++digits;
    wchar_t after = digest[digits];
    if (dash == name || digits != kCacheDigestChars || (after != L'\0' && after != L'.')) continue;
    for (const wchar_t* unit = name; unit < dash; ++unit) {
      if (!isNameUnit(*unit)) return nullptr;
    }
    return digest;
  }
  return nullptr;
}

// A complete directory is deleted only once its record is: a launch that
// runs from it holds the record open, and then the deletion is refused.
static bool releaseRecord(const wchar_t* path) {
  PathBuffer record;
  completionRecordPath(record, path);
  uint32_t error = deleteFileEntry(record);
  return error == 0 || error == kPlatformErrorFileNotFound || error == kPlatformErrorPathNotFound;
}

// The head of the record of the installed directory at `path`, named with
// `digest` (read alone, not the whole record), when it is of that digest
// and names the executable that installed it; null otherwise. Freed by the
// caller.
static CompletionHead* readOwnHead(const wchar_t* path, const wchar_t* digest) {
  PathBuffer recordPath;
  completionRecordPath(recordPath, path);
  PlatformHandle record = platformOpenHeldForReading(recordPath);
  if (record == kPlatformInvalidHandle) return nullptr;
  uint8_t* bytes = static_cast<uint8_t*>(malloc(kRecordHeadMostBytes));
  uint32_t size = 0;
  bool read = bytes != nullptr && platformReadFilePrefix(record, bytes, kRecordHeadMostBytes, &size);
  platformCloseHandle(record);
  CompletionHead* head = static_cast<CompletionHead*>(malloc(sizeof(CompletionHead)));
  RecordReader reader = {bytes, size, 0, false};
  bool sound = read && head != nullptr && readCompletionHead(reader, *head) &&
               head->version != kCompletionVersionWithoutExecutable;
  for (uint32_t i = 0; sound && i < kCacheDigestChars; ++i) sound = head->digest[i] == digest[i];
  free(bytes);
  if (!sound) {
    free(head);
    return nullptr;
  }
  return head;
}

// Whether the directory is another version of this application: its
// record names this executable, by its final path or (a record of an
// earlier launcher) by the path the system gave the launch.
static bool isThisApplication(const CompletionHead& head) {
  return platformSameNameIgnoringCase(head.executablePath, recordedExecutablePath()) ||
         platformSameNameIgnoringCase(head.executablePath, ownModulePath);
}

// Another version of this application, or a directory whose executable is
// gone (not found while its drive or share is there: a copy deleted or
// moved away; one on a drive that is not there now stays): once no launch
// runs from it, it leaves its name first (under this launch's ".old-" name
// beside it), so that a launch installing that version meanwhile never
// loses its new directory to this deletion, and a deletion cut short leaves
// a directory that any later sweep removes.
static void retireInstalled(const wchar_t* path, const wchar_t* digest) {
  CompletionHead* head = readOwnHead(path, digest);
  if (head == nullptr) return;
  bool retire = isThisApplication(*head) || platformPathIsGone(head->executablePath);
  free(head);
  if (!retire || !releaseRecord(path)) return;
  PathBuffer aside;
  launchOwnSiblingOf(aside, path, kSiblingOld);
  if (moveEntry(path, aside) == 0) deleteTree(aside);
}

static void sweepOne(const wchar_t* folder, const wchar_t* name, const wchar_t* own) {
  if (_wcsicmp(name, own) == 0) return;
  const wchar_t* digest = digestOf(name);
  if (digest == nullptr) return;
  uint32_t owner = 0;
  uint64_t named = 0;
  SiblingKind kind = siblingKindOf(digest + kCacheDigestChars, &owner, &named);
  if (kind == kSiblingUnknown) return;
  PathBuffer path;
  joinPath(path, folder, L"\\", name);
  if (!platformIsOwnedByUser(path)) return;
  if (kind == kSiblingPartial) {
    // This launch's own sibling is never another's; any other is judged by
    // its process, which may since have ended and left its id to another
    // (this launch's own process among them).
    if (_wcsicmp(path, launcherState.targetDirectory) != 0 && !platformProcessMayBeRunning(owner, named)) {
      deleteTree(path);
    }
  } else if (kind == kSiblingOld) {
    if (releaseRecord(path)) deleteTree(path);
  } else {
    retireInstalled(path, digest);
  }
}

// T's folder and T's own name in it, when the cache directory comes from
// the cached mode's own template: the folder "{LOCAL_APPDATA}\kestav-onefile"
// and one component below it. False for any other template: then the
// launch cannot know what the folder holds, and sweeps nothing.
static bool cacheFolder(PathBuffer folder, const wchar_t** own) {
  const wchar_t* prefix = reinterpret_cast<const wchar_t*>(kCacheTemplatePrefix);
  size_t prefixLength = wcslen(prefix);
  const wchar_t* component = cacheMode.cacheTemplate + prefixLength;
  if (wcsncmp(cacheMode.cacheTemplate, prefix, prefixLength) != 0 || component[0] == L'\0' ||
      wcspbrk(component, L"\\/{}") != nullptr) {
    return false;
  }
  const wchar_t* cache = cacheMode.cacheDirectory;
  const wchar_t* separator = wcsrchr(cache, L'\\');
  if (separator == nullptr || wcscmp(separator + 1, component) != 0) return false;
  wmemcpy(folder, cache, static_cast<size_t>(separator - cache));
  folder[separator - cache] = L'\0';
  *own = separator + 1;
  return true;
}

// The file of the cache's folder that names the directory at which the
// last sweep that stopped early stopped: the next one begins there. Every
// sweep leaves files alone, so it is never taken for a directory to sweep.
static const wchar_t kResumeFileName[] = L"kestav-sweep-next";

// The name the resume file holds (UTF-16 units), or "" without one.
static void readResumePoint(const wchar_t* folder, wchar_t* name) {
  name[0] = L'\0';
  PathBuffer path;
  joinPath(path, folder, L"\\", kResumeFileName);
  PlatformHandle file = platformOpenHeldForReading(path);
  if (file == kPlatformInvalidHandle) return;
  uint8_t* bytes = nullptr;
  uint32_t size = 0;
  if (platformReadWholeFile(file, (kPlatformEntryNameCapacity - 1) * sizeof(wchar_t), &bytes, &size)) {
    memcpy(name, bytes, size & ~1u);
    name[size / sizeof(wchar_t)] = L'\0';
    free(bytes);
  }
  platformCloseHandle(file);
}

// Best effort: two launches that stop at once leave one of their names, or
// none, and the next sweep then begins at the start.
static void writeResumePoint(const wchar_t* folder, const wchar_t* name) {
  PathBuffer path;
  joinPath(path, folder, L"\\", kResumeFileName);
  deleteFileEntry(path);
  platformWriteNewFile(path, reinterpret_cast<const uint8_t*>(name),
                       static_cast<uint32_t>(wcslen(name) * sizeof(wchar_t)));
}

static int compareNames(const void* left, const void* right) {
  return wcscmp(*static_cast<wchar_t* const*>(left), *static_cast<wchar_t* const*>(right));
}

// The first directory, in the order of their names, at or after the one
// where the last sweep stopped; 0 when none is.
static uint32_t resumeIndex(const SweepList& list, const wchar_t* resume) {
  for (uint32_t i = 0; resume[0] != L'\0' && i < list.count; ++i) {
    if (wcscmp(list.names[i], resume) >= 0) return i;
  }
  return 0;
}

void sweepStaleSiblings() {
  PathBuffer folder;
  const wchar_t* own = nullptr;
  if (!cacheFolder(folder, &own)) return;
  SweepList list = {};
  platformListDirectory(folder, collectDirectory, &list);
  if (list.count != 0) qsort(list.names, list.count, sizeof(wchar_t*), compareNames);
  wchar_t resume[kPlatformEntryNameCapacity];
  readResumePoint(folder, resume);
  // One step (launcher/shared/launch_halt.h), left between two directories once a
  // console event's clean-up has begun or the budget is spent; in the
  // second case the name of the next directory is kept for the next
  // launch, which goes on from there, round to the start.
  bool inStep = launchHaltBeginStep();
  uint64_t began = platformSystemTime();
  uint32_t start = resumeIndex(list, resume);
  for (uint32_t i = 0; inStep && i < list.count && !launchHaltRequested(); ++i) {
    const wchar_t* name = list.names[(start + i) % list.count];
    if (platformSystemTime() - began >= kSweepBudget) {
      writeResumePoint(folder, name);
      break;
    }
    sweepOne(folder, name, own);
  }
  for (uint32_t i = 0; i < list.count; ++i) free(list.names[i]);
  free(list.names);
  if (inStep) launchHaltEndStep();
}
