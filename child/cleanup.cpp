#include "child/cleanup.h"

#include <wchar.h>

#include "child/child_handle.h"
#include "child/directory_links.h"
#include "shared/launcher_state.h"
#include "platform/locks.h"
#include "platform/pause.h"
#include "platform/process_control.h"
#include "platform/tree_deletion.h"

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

// Copies the target directory into `list` as a list of exactly one path: the
// path, its terminator and a second NUL. Whatever targetDirectory's storage
// holds past its terminator is left behind, so the shell never reads a
// second path from it. False, leaving nothing to delete, for an empty or an
// unterminated path (neither is ever produced by the expansion).
static bool copyAsSingleEntryList(wchar_t (&list)[kPathCapacity + 1]) {
  const wchar_t* end = wmemchr(launcherState.targetDirectory, L'\0', kPathCapacity);
  if (end == nullptr || end == launcherState.targetDirectory) return false;
  size_t length = static_cast<size_t>(end - launcherState.targetDirectory);
  wmemcpy(list, launcherState.targetDirectory, length);
  list[length] = L'\0';
  list[length + 1] = L'\0';
  return true;
}

// One attempt, then while the path is still a directory, up to 20 more, each
// after a pause. After the last one the attributes are not read again.
// Before each attempt the directory links inside are taken out; where one
// cannot be, the shell is not asked at all, so that it cannot follow the
// link out of the target directory: the directory stays instead.
static void deletionRounds(const wchar_t* list) {
  if (!removeDirectoryLinks(list)) return;
  platformDeleteTree(list);
  for (uint32_t repeat = 0; repeat < kDeletionRepeats; ++repeat) {
    uint32_t attributes = platformFileAttributes(list);
    if (attributes == kPlatformInvalidFileAttributes) return;
    if ((attributes & kPlatformAttributeDirectory) == 0) return;
    platformPause(kDeletionPauseMs);
    if (!removeDirectoryLinks(list)) return;
    platformDeleteTree(list);
  }
}

void cleanupExtraction() {
  stopChild();
  if (!launcherState.deleteTargetDirectory || !launcherState.targetDirectoryCreated) return;
  wchar_t list[kPathCapacity + 1];
  if (!copyAsSingleEntryList(list)) return;
  // A later clean-up waits here for an earlier one's rounds to end, then
  // makes its own: usually one attempt on a directory that is already gone,
  // or a further try at one that an earlier attempt could not remove.
  platformLockAcquire(&launcherState.deletionLock);
  // Read again under the lock: the cached mode clears it once the
  // directory it made has been renamed to the cache directory or deleted.
  if (launcherState.targetDirectoryCreated) deletionRounds(list);
  platformLockRelease(&launcherState.deletionLock);
}
