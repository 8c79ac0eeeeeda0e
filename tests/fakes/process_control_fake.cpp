// launcher/platform/process_control.h over fake processes (tests/fakes/fake_processes.h).
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>

#include "launcher/platform/process_control.h"
#include "tests/fakes/fake_calls.h"
#include "tests/fakes/fake_processes.h"

namespace {

struct FakeProcess {
  bool ended = false;
  uint32_t exitCode = 0;
  uint32_t closes = 0;
  uint32_t waiting = 0;
};

struct FakeProcesses {
  std::mutex mutex;
  std::condition_variable changed;
  std::map<uintptr_t, FakeProcess> processes;
  uintptr_t next = 0x1000;
  bool failExitCode = false;
  double scale = 0.005;
};

FakeProcesses& world() {
  static FakeProcesses processes;
  return processes;
}

uintptr_t key(PlatformHandle handle) { return reinterpret_cast<uintptr_t>(handle); }

// The process behind `handle`, or null (and a fault) when the handle is
// unknown or already closed. Needs world().mutex.
FakeProcess* usable(PlatformHandle handle, const char* operation) {
  auto found = world().processes.find(key(handle));
  if (found == world().processes.end()) {
    fakeCalls().fault(std::string(operation) + " on an unknown handle");
    return nullptr;
  }
  if (found->second.closes > 0) {
    fakeCalls().fault(std::string(operation) + " after the handle was closed");
    return nullptr;
  }
  return &found->second;
}

}  // namespace

PlatformHandle fakeProcessCreate() {
  std::lock_guard<std::mutex> guard(world().mutex);
  uintptr_t handle = world().next;
  world().next += 0x10;
  world().processes[handle] = FakeProcess();
  return reinterpret_cast<PlatformHandle>(handle);
}

void fakeProcessEnd(PlatformHandle process, uint32_t code) {
  std::lock_guard<std::mutex> guard(world().mutex);
  FakeProcess& fake = world().processes[key(process)];
  if (fake.ended) return;
  fake.ended = true;
  fake.exitCode = code;
  world().changed.notify_all();
}

bool fakeProcessEnded(PlatformHandle process) {
  std::lock_guard<std::mutex> guard(world().mutex);
  return world().processes[key(process)].ended;
}

uint32_t fakeProcessCloseCount(PlatformHandle process) {
  std::lock_guard<std::mutex> guard(world().mutex);
  return world().processes[key(process)].closes;
}

void fakeProcessFailExitCode(bool fail) {
  std::lock_guard<std::mutex> guard(world().mutex);
  world().failExitCode = fail;
}

double& fakeProcessTimeScale() { return world().scale; }

void fakeProcessesReset() {
  std::lock_guard<std::mutex> guard(world().mutex);
  world().processes.clear();
  world().failExitCode = false;
  world().scale = 0.005;
}

uint32_t platformWaitForProcess(PlatformHandle process, uint32_t timeoutMs) {
  fakeCalls().record("platformWaitForProcess", key(process), timeoutMs);
  std::unique_lock<std::mutex> guard(world().mutex);
  FakeProcess* fake = usable(process, "wait");
  if (fake == nullptr) return 0xFFFFFFFFu;  // WAIT_FAILED
  ++fake->waiting;
  bool ended;
  if (timeoutMs == kPlatformWaitForever) {
    world().changed.wait(guard, [&] { return fake->ended; });
    ended = true;
  } else {
    auto limit = std::chrono::duration<double, std::milli>(timeoutMs * world().scale);
    ended = world().changed.wait_for(guard, limit, [&] { return fake->ended; });
  }
  --fake->waiting;
  return ended ? kPlatformWaitSignalled : 0x102u;  // WAIT_TIMEOUT
}

void platformTerminateProcess(PlatformHandle process, uint32_t exitCode) {
  fakeCalls().record("platformTerminateProcess", key(process), exitCode);
  std::lock_guard<std::mutex> guard(world().mutex);
  FakeProcess* fake = usable(process, "terminate");
  if (fake == nullptr || fake->ended) return;
  fake->ended = true;
  fake->exitCode = exitCode;
  world().changed.notify_all();
}

bool platformProcessExitCode(PlatformHandle process, uint32_t* exitCode) {
  fakeCalls().record("platformProcessExitCode", key(process));
  std::lock_guard<std::mutex> guard(world().mutex);
  FakeProcess* fake = usable(process, "exit-code read");
  if (fake == nullptr || world().failExitCode) return false;
  if (!fake->ended) {
    fakeCalls().fault("exit code read while the process runs");
    *exitCode = 259;  // STILL_ACTIVE
    return true;
  }
  *exitCode = fake->exitCode;
  return true;
}

void platformCloseProcessHandle(PlatformHandle handle) {
  fakeCalls().record("platformCloseProcessHandle", key(handle));
  std::lock_guard<std::mutex> guard(world().mutex);
  auto found = world().processes.find(key(handle));
  if (found == world().processes.end()) {
    fakeCalls().fault("close of an unknown handle");
    return;
  }
  if (found->second.closes > 0) fakeCalls().fault("handle closed twice");
  if (found->second.waiting > 0) fakeCalls().fault("handle closed while another thread waits on it");
  ++found->second.closes;
}
