#include "launcher/cache/install.h"

#include <stdlib.h>
#include <wchar.h>

#include "launcher/cache/cache_paths.h"
#include "launcher/cache/completion_record.h"
#include "launcher/cache/mode_record.h"
#include "launcher/child/cleanup.h"
#include "launcher/child/tree_deletion.h"
#include "launcher/shared/launch_halt.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/extraction/extraction_tree.h"
#include "launcher/extraction/parallel_extraction.h"
#include "launcher/extraction/launch_extraction.h"
#include "launcher/platform/cache_files.h"
#include "launcher/platform/files.h"
#include "launcher/platform/locks.h"
#include "launcher/platform/worker_threads.h"

enum : uint32_t {
  // Writer threads beside the decoding main thread: one for each processor
  // beyond the main thread's, at least 2 and at most 3. Under Wine every
  // file's first use and its close wait in turn for one lock of the
  // process, so 2 writers already take most of the gain, 3 the most, and 4
  // lose some of it again (bench/README.md, the cached mode).
  kFewestWriters = 2,
  kMostWriters = 3,
  // Rounds of "rename, else check T, else move T aside": each round that
  // fails to rename moved another launch's T aside, so a few suffice.
  kInstallRounds = 3,
};

// Begins a step of the main thread (launcher/shared/launch_halt.h); once a console
// event's clean-up has begun, nothing more is done and the event ends the
// process.
static void beginStep() {
  if (!launchHaltBeginStep()) launchHaltAwaitEnd();
}

// The sibling is no longer this launch's to delete: a clean-up, which
// checks under the same lock, then leaves the name alone.
static void forgetSibling() {
  platformLockAcquire(&launcherState.deletionLock);
  launcherState.targetDirectoryCreated = false;
  platformLockRelease(&launcherState.deletionLock);
}

// The rename is one step: a console event's clean-up runs either before
// it (no rename follows) or after it (and then finds the sibling gone).
static bool renameSiblingToCache() {
  beginStep();
  bool renamed = moveEntry(launcherState.targetDirectory, cacheMode.cacheDirectory) == 0;
  if (renamed) forgetSibling();
  launchHaltEndStep();
  return renamed;
}

static void holdInstalledRecord() {
  PathBuffer path;
  completionRecordPath(path, cacheMode.cacheDirectory);
  PlatformHandle record = platformOpenHeldForReading(path);
  if (record != kPlatformInvalidHandle) completionRecordHold = record;
}

// Deletes the sibling now, with the clean-up's retries and its link-safe
// rule; later clean-ups then find nothing of this launch's to delete.
void deleteLaunchSibling() {
  cleanupExtraction();
  forgetSibling();
}

// Registered with atexit, so it runs only in exit() on the main thread,
// never when a console event's default handling ends the process.
static void deleteSiblingAtExit() {
  if (!launcherState.targetDirectoryCreated) return;
  if (launcherState.entryFile != nullptr) platformCloseHandle(launcherState.entryFile);
  launcherState.entryFile = nullptr;
  releaseExtractionTree();
  deleteLaunchSibling();
}

// A link or junction is never moved (moveEntry): Wine would move the
// directory it points to instead of the link. The launch then runs from its
// sibling.
static bool moveCacheAside() {
  PathBuffer aside;
  launchOwnSibling(aside, kSiblingOld);
  beginStep();
  bool moved = moveEntry(cacheMode.cacheDirectory, aside) == 0;
  launchHaltEndStep();
  return moved;
}

static uint32_t writerThreads() {
  uint32_t processors = platformProcessorCount();
  uint32_t writers = processors > 1 ? processors - 1 : 1;
  if (writers < kFewestWriters) return kFewestWriters;
  return writers > kMostWriters ? kMostWriters : writers;
}

// The main program's name relative to the sibling, kept across the renames
// that change the directory it lies in. Main thread only.
static wchar_t mainName[kFirstEntryPathCapacity];

// Inside the extraction's step, every entry written: the main program's
// name, and the completion record.
static void writeRecordWhileTreeHeld() {
  const wchar_t* relative = launcherState.firstEntryPath;
  size_t siblingLength = wcslen(launcherState.targetDirectory);
  if (relative[0] != L'\0') relative += siblingLength + 1;
  wcscpy(mainName, relative);
  writeCompletionRecord(launcherState.targetDirectory, mainName);
}

bool createInstallSibling() {
  beginStep();
  bool made = makeTargetDirectory();
  // From now on every clean-up deletes the sibling, until it leaves the
  // name; a failure that ends the process through exit() does too.
  if (made) launcherState.deleteTargetDirectory = true;
  launchHaltEndStep();
  if (made) atexit(deleteSiblingAtExit);
  return made;
}

bool extractAndInstall() {
  // The extraction of the temporary mode into the sibling, made already,
  // its files written by writer threads while the main thread decodes; the
  // frame is decoded to its end. The record is written in the same step,
  // through the directories that the extraction still holds.
  extractAttachedPayload(true, writerThreads(), writeRecordWhileTreeHeld);

  for (uint32_t round = 0; round < kInstallRounds; ++round) {
    if (renameSiblingToCache()) {
      setFirstEntryPath(cacheMode.cacheDirectory, mainName);
      holdInstalledRecord();
      return true;
    }
    // Another launch won the race, or T is there and unusable.
    if (cacheDirectoryIsComplete(cacheMode.cacheDirectory)) {
      deleteLaunchSibling();
      return false;
    }
    if (!moveCacheAside()) break;
  }
  // T cannot be replaced now: run from this launch's own complete copy.
  return false;
}
