#include "launcher/child/child_handle.h"

#include "launcher/shared/launcher_state.h"
#include "launcher/platform/locks.h"
#include "launcher/platform/process_control.h"

// The field is written only under childLock; the release store and the
// acquire load let childHandleBorrow see "no child" without taking the lock,
// so a clean-up that finds no child makes no system call at all.
static PlatformHandle loadChildField() {
  return __atomic_load_n(&launcherState.childProcess, __ATOMIC_ACQUIRE);
}

static void storeChildField(PlatformHandle process) {
  __atomic_store_n(&launcherState.childProcess, process, __ATOMIC_RELEASE);
}

void childHandleStore(PlatformHandle process) {
  platformLockAcquire(&launcherState.childLock);
  launcherState.childHandleUsers = 1;
  storeChildField(process);
  platformLockRelease(&launcherState.childLock);
}

PlatformHandle childHandleBorrow() {
  if (loadChildField() == nullptr) return nullptr;
  platformLockAcquire(&launcherState.childLock);
  PlatformHandle process = launcherState.childProcess;
  if (process != nullptr) ++launcherState.childHandleUsers;
  platformLockRelease(&launcherState.childLock);
  return process;
}

// Ends one use; the last user closes the handle, outside the lock: by then
// no other thread holds it or can borrow it any more.
static void endUse(PlatformHandle process, bool clearField) {
  platformLockAcquire(&launcherState.childLock);
  if (clearField) storeChildField(nullptr);
  bool last = --launcherState.childHandleUsers == 0;
  platformLockRelease(&launcherState.childLock);
  if (last) platformCloseProcessHandle(process);
}

void childHandleGiveBack(PlatformHandle process) { endUse(process, false); }

void childHandleRetire(PlatformHandle process) { endUse(process, true); }
