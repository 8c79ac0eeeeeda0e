// Mutual exclusion between the main thread and the console handler's thread.
#pragma once

// A slim reader/writer lock used only in exclusive mode. All zero is the
// unlocked state, so a lock inside the zero-initialised launcherState needs
// no set-up call. Never acquired twice by the same thread.
struct PlatformLock {
  void* slot;
};

// AcquireSRWLockExclusive: returns once the calling thread holds the lock.
void platformLockAcquire(PlatformLock* lock);

// ReleaseSRWLockExclusive: the calling thread must hold the lock.
void platformLockRelease(PlatformLock* lock);
