#include "launcher/child/child_handle.h"

#include "launcher/platform/locks.h"
#include "launcher/platform/process_control.h"

ChildHandleShare childHandleShare;

// The field is written only under childLock; the release store and the
// acquire load let childHandleBorrow see "no child" without taking the lock,
// so a clean-up that finds no child makes no system call at all.
static PlatformHandle loadChildField() {
  return __atomic_load_n(&childHandleShare.childProcess, __ATOMIC_ACQUIRE);
}

static void storeChildField(PlatformHandle process) {
  __atomic_store_n(&childHandleShare.childProcess, process, __ATOMIC_RELEASE);
}

void childHandleStore(PlatformHandle process) {
  platformLockAcquire(&childHandleShare.childLock);
  childHandleShare.childHandleUsers = 1;
  storeChildField(process);
  platformLockRelease(&childHandleShare.childLock);
}

PlatformHandle childHandleBorrow() {
  if (loadChildField() == nullptr) return nullptr;
  platformLockAcquire(&childHandleShare.childLock);
  PlatformHandle process = childHandleShare.childProcess;
  if (process != nullptr) ++childHandleShare.childHandleUsers;
  platformLockRelease(&childHandleShare.childLock);
  return process;
}

// Ends one use; the last user closes the handle, outside the lock: by then
// no other thread holds it or can borrow it any more.
static void endUse(PlatformHandle process, bool clearField) {
  platformLockAcquire(&childHandleShare.childLock);
  if (clearField) storeChildField(nullptr);
  bool last = --childHandleShare.childHandleUsers == 0;
  platformLockRelease(&childHandleShare.childLock);
  if (last) platformCloseProcessHandle(process);
}

void childHandleGiveBack(PlatformHandle process) { endUse(process, false); }

void childHandleRetire(PlatformHandle process) { endUse(process, true); }
