#include "launcher/platform/locks.h"

#include <windows.h>

static_assert(sizeof(PlatformLock) == sizeof(SRWLOCK), "PlatformLock must hold an SRWLOCK");

void platformLockAcquire(PlatformLock* lock) {
  AcquireSRWLockExclusive(reinterpret_cast<SRWLOCK*>(lock));
}

void platformLockRelease(PlatformLock* lock) {
  ReleaseSRWLockExclusive(reinterpret_cast<SRWLOCK*>(lock));
}
