#include "launcher/shared/launch_halt.h"

#include "launcher/shared/launcher_state.h"
#include "launcher/platform/locks.h"
#include "launcher/platform/pause.h"

// The flag is read inside a step without the lock (between chunks); the
// release store and the acquire loads make the raise visible there at once.
bool launchHaltRequested() {
  return __atomic_load_n(&launcherState.launchHalted, __ATOMIC_ACQUIRE);
}

bool launchHaltBeginStep() {
  platformLockAcquire(&launcherState.mainStepLock);
  if (!launchHaltRequested()) return true;
  platformLockRelease(&launcherState.mainStepLock);
  return false;
}

void launchHaltEndStep() { platformLockRelease(&launcherState.mainStepLock); }

// Raised before the lock is taken: a step that holds the lock sees the flag
// at its next look and ends early, and a step that begins after the lock
// was given back here sees it under the lock and does not run.
void launchHaltRaise() {
  __atomic_store_n(&launcherState.launchHalted, true, __ATOMIC_RELEASE);
  platformLockAcquire(&launcherState.mainStepLock);
  platformLockRelease(&launcherState.mainStepLock);
}

void launchHaltAwaitEnd() {
  for (;;) platformPause(kPlatformPauseForever);
}
