// launcher/platform/locks.h over std::mutex, recording every acquire and release and
// reporting a lock taken twice by one thread or released by a thread that
// does not hold it.
#include <atomic>
#include <map>

#include "launcher/platform/locks.h"
#include "tests/fakes/fake_calls.h"

namespace {

struct FakeLock {
  std::mutex mutex;
  std::atomic<std::thread::id> owner{};
};

FakeLock& fakeLockFor(PlatformLock* lock) {
  static std::mutex guard;
  static std::map<PlatformLock*, FakeLock> locks;
  std::lock_guard<std::mutex> hold(guard);
  return locks[lock];
}

}  // namespace

void platformLockAcquire(PlatformLock* lock) {
  FakeLock& fake = fakeLockFor(lock);
  if (fake.owner == std::this_thread::get_id()) fakeCalls().fault("lock taken twice by one thread");
  fake.mutex.lock();
  fake.owner = std::this_thread::get_id();
  fakeCalls().record("platformLockAcquire", reinterpret_cast<uintptr_t>(lock));
}

void platformLockRelease(PlatformLock* lock) {
  FakeLock& fake = fakeLockFor(lock);
  if (fake.owner != std::this_thread::get_id()) fakeCalls().fault("lock released by a non-owner");
  fakeCalls().record("platformLockRelease", reinterpret_cast<uintptr_t>(lock));
  fake.owner = std::thread::id();
  fake.mutex.unlock();
}
