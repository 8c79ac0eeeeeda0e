#include "launcher/child/cleanup.h"

#include <wchar.h>

#include "launcher/child/child_handle.h"
#include "launcher/child/tree_deletion.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/platform/locks.h"
#include "launcher/platform/pause.h"
#include "launcher/platform/process_control.h"
#include "launcher/platform/tree_deletion.h"

enum : uint32_t {
  kChildGraceMs = 5000,
  kForcedExitCode = 0,
  kDeletionRepeats = 20,  // attempts after the first
  kDeletionPauseMs = 100,
};

static void stopChild() {
  PlatformHandle process = childHandleBorrow();
  if (process == nullptr) return;
  if (platformWaitForProcess(process, kChildGraceMs) != kPlatformWaitSignalled) {
    platformTerminateProcess(process, kForcedExitCode);
  }
  childHandleGiveBack(process);
}

// Copies the target directory into `path`. False, leaving nothing to
// delete, for an empty or an unterminated path (neither is ever produced by
// the expansion).
static bool copyTargetDirectory(PathBuffer path) {
  const wchar_t* end = wmemchr(launcherState.targetDirectory, L'\0', kPathCapacity);
  if (end == nullptr || end == launcherState.targetDirectory) return false;
  wmemcpy(path, launcherState.targetDirectory, static_cast<size_t>(end - launcherState.targetDirectory) + 1);
  return true;
}

// One attempt, then while the path is still a directory, up to 20 more, each
// after a pause. After the last one the attributes are not read again. Each
// attempt deletes what it can and passes over what it cannot (a file still
// in use), so that the next one finds only what is left.
static void deletionRounds(const wchar_t* path) {
  deleteTree(path);
  for (uint32_t repeat = 0; repeat < kDeletionRepeats; ++repeat) {
    uint32_t attributes = platformFileAttributes(path);
    if (attributes == kPlatformInvalidFileAttributes) return;
    if ((attributes & kPlatformAttributeDirectory) == 0) return;
    platformPause(kDeletionPauseMs);
    deleteTree(path);
  }
}

void cleanupExtraction() {
  stopChild();
  if (!launcherState.deleteTargetDirectory || !launcherState.targetDirectoryCreated) return;
  PathBuffer path;
  if (!copyTargetDirectory(path)) return;
  // A later clean-up waits here for an earlier one's rounds to end, then
  // makes its own: usually one attempt on a directory that is already gone,
  // or a further try at one that an earlier attempt could not remove.
  platformLockAcquire(&launcherState.deletionLock);
  // Read again under the lock: the cached mode clears it once the
  // directory it made has been renamed to the cache directory or deleted.
  if (launcherState.targetDirectoryCreated) deletionRounds(path);
  platformLockRelease(&launcherState.deletionLock);
}
