#include "cache/install.h"

#include <stdlib.h>
#include <wchar.h>

#include "cache/cache_paths.h"
#include "cache/completion_record.h"
#include "child/cleanup.h"
#include "launcher/failure_report.h"
#include "launcher/launcher_state.h"
#include "launcher/messages.h"
#include "payload/directory_creation.h"
#include "payload/entry_extraction.h"
#include "payload/payload_locate.h"
#include "payload/payload_reader.h"
#include "platform/cache_files.h"
#include "platform/locks.h"
#include "platform/private_directory.h"
#include "platform/tree_deletion.h"

enum : uint32_t {
  // Rounds of "rename, else check T, else move T aside": each round that
  // fails to rename moved another launch's T aside, so a few suffice.
  kInstallRounds = 3,
};

// The sibling, made here and nowhere else: its parents as any directory,
// the sibling itself exclusively and private. Then every clean-up deletes it.
static void createSibling() {
  createParentDirectories(launcherState.targetDirectory);
  uint32_t error = platformCreatePrivateDirectory(launcherState.targetDirectory);
  if (error != 0) {
    printSystemError(kMessageCacheCreateFailed, error);
    exit(2);
  }
  launcherState.deleteTargetDirectory = true;
}

static void extractIntoSibling() {
  PayloadRegion region = locateAttachedPayload();
  openPayloadReader(region);
  createSibling();
  extractEntries();
  closePayloadReader();
}

// The rename, under the deletion lock: a console handler's clean-up either
// deletes the sibling before it (the rename then fails) or finds it gone.
static bool renameSiblingToCache() {
  platformLockAcquire(&launcherState.deletionLock);
  bool renamed = platformRenameNoReplace(launcherState.targetDirectory, launcherState.cacheDirectory) == 0;
  if (renamed) launcherState.siblingGone = true;
  platformLockRelease(&launcherState.deletionLock);
  return renamed;
}

static void holdInstalledRecord() {
  PathBuffer path;
  completionRecordPath(path, launcherState.cacheDirectory);
  PlatformHandle record = platformOpenHeldForReading(path);
  if (record != kPlatformInvalidHandle) launcherState.completionRecordHold = record;
}

// Deletes the sibling now, with the clean-up's retries; later clean-ups
// then find nothing to delete.
static void deleteSibling() {
  cleanupExtraction();
  platformLockAcquire(&launcherState.deletionLock);
  launcherState.siblingGone = true;
  platformLockRelease(&launcherState.deletionLock);
}

// A link or junction is never moved: Wine would move the directory it
// points to instead of the link. The launch then runs from its sibling.
static bool moveCacheAside() {
  uint32_t attributes = platformListedAttributes(launcherState.cacheDirectory);
  if (attributes != kPlatformInvalidFileAttributes && (attributes & kPlatformAttributeReparsePoint) != 0) {
    return false;
  }
  PathBuffer aside;
  launchOwnSibling(aside, L"old");
  return platformRenameNoReplace(launcherState.cacheDirectory, aside) == 0;
}

bool extractAndInstall() {
  extractIntoSibling();
  // The main program's name relative to the sibling, kept across the
  // renames that change the directory it lies in.
  wchar_t mainName[kFirstEntryPathCapacity];
  const wchar_t* relative = launcherState.firstEntryPath;
  size_t siblingLength = wcslen(launcherState.targetDirectory);
  if (relative[0] != L'\0') relative += siblingLength + 1;
  wcscpy(mainName, relative);
  writeCompletionRecord(launcherState.targetDirectory, mainName);

  for (uint32_t round = 0; round < kInstallRounds; ++round) {
    if (renameSiblingToCache()) {
      setFirstEntryPath(launcherState.cacheDirectory, mainName);
      holdInstalledRecord();
      return true;
    }
    // Another launch won the race, or T is there and unusable.
    if (cacheDirectoryIsComplete(launcherState.cacheDirectory)) {
      deleteSibling();
      return false;
    }
    if (!moveCacheAside()) break;
  }
  // T cannot be replaced now: run from this launch's own complete copy.
  return false;
}
