#include "cache/sweep.h"

#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "cache/cache_paths.h"
#include "child/directory_links.h"
#include "shared/launch_halt.h"
#include "shared/launcher_state.h"
#include "platform/cache_files.h"
#include "platform/private_directory.h"
#include "platform/process_identity.h"
#include "platform/process_liveness.h"
#include "platform/text_copies.h"

enum : uint32_t { kSweepCapacity = 256 };

// The directories of the listing that begin with "<name>-", heap copies.
struct SweepList {
  wchar_t* names[kSweepCapacity];
  uint32_t count;
};

static bool collectDirectory(void* context, const PlatformListedItem& item) {
  SweepList& list = *static_cast<SweepList*>(context);
  bool plainDirectory = (item.attributes & kPlatformAttributeDirectory) != 0 &&
                        (item.attributes & kPlatformAttributeReparsePoint) == 0;
  if (!plainDirectory) return true;
  if (list.count == kSweepCapacity) return false;
  wchar_t* copy = platformDuplicateText(item.name);
  if (copy != nullptr) list.names[list.count++] = copy;
  return true;
}

// A complete directory is deleted only once its record is: a launch that
// runs from it holds the record open, and then the deletion is refused.
static bool releaseRecord(const wchar_t* path) {
  PathBuffer record;
  completionRecordPath(record, path);
  uint32_t error = deleteFileLinkSafe(record);
  return error == 0 || error == kPlatformErrorFileNotFound || error == kPlatformErrorPathNotFound;
}

static void sweepOne(const wchar_t* parent, const wchar_t* name, size_t prefixLength, const wchar_t* own) {
  if (_wcsicmp(name, own) == 0) return;
  const wchar_t* digest = name + prefixLength;
  for (uint32_t i = 0; i < kCacheDigestChars; ++i) {
    if (!cacheIsDigestDigit(static_cast<uint16_t>(digest[i]))) return;
  }
  const wchar_t* suffix = digest + kCacheDigestChars;
  PathBuffer path;
  joinPath(path, parent, L"\\", name);
  if (!platformIsOwnedByUser(path)) return;
  uint32_t owner = 0;
  SiblingKind kind = siblingKindOf(suffix, &owner);
  if (kind == kSiblingUnknown) return;
  if (kind == kSiblingPartial) {
    if (owner == platformCurrentProcessId() || platformProcessMayBeRunning(owner)) return;
  } else if (!releaseRecord(path)) {
    return;
  }
  // As in the clean-up: the directory links inside are taken out first, and
  // where one cannot be, the shell is not asked, so that it never follows a
  // link out of the directory.
  deleteTreeLinkSafe(path);
}

void sweepStaleSiblings() {
  const wchar_t* cache = launcherState.cacheDirectory;
  const wchar_t* separator = wcsrchr(cache, L'\\');
  if (separator == nullptr) return;
  const wchar_t* own = separator + 1;
  const wchar_t* dash = wcsrchr(own, L'-');
  if (dash == nullptr) return;
  PathBuffer parent;
  wmemcpy(parent, cache, static_cast<size_t>(separator - cache));
  parent[separator - cache] = L'\0';
  wchar_t prefix[kPathCapacity];
  size_t prefixLength = static_cast<size_t>(dash - own) + 1;
  wmemcpy(prefix, own, prefixLength);
  prefix[prefixLength] = L'\0';

  SweepList list = {};
  platformListDirectory(parent, collectDirectory, &list);
  // One step (shared/launch_halt.h), left between two directories once a
  // console event's clean-up has begun.
  bool inStep = launchHaltBeginStep();
  for (uint32_t i = 0; i < list.count; ++i) {
    bool sweeping = inStep && !launchHaltRequested();
    if (sweeping && _wcsnicmp(list.names[i], prefix, prefixLength) == 0) {
      sweepOne(parent, list.names[i], prefixLength, own);
    }
    free(list.names[i]);
  }
  if (inStep) launchHaltEndStep();
}
