// The main thread waiting on the child without a limit while console
// handlers run the clean-up on threads of their own: the handle is closed
// exactly once, never while a wait on it is in progress and never used after
// it was closed, and two clean-ups never delete at the same time. The fakes
// block for real, so the threads truly overlap.
#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "launcher/child/child_handle.h"
#include "launcher/child/cleanup.h"
#include "launcher/child/console_control.h"
#include "launcher/child/run_child.h"
#include "tests/unit/child/child_fixture.h"

namespace {

using Sharing = ChildTest;

void sleepMs(double ms) {
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

// Every deletion call is made while its own thread holds deletionLock, and
// each clean-up that deletes takes that lock once for all its rounds.
void expectDeletionsSerialized(size_t deletingCleanups) {
  uintptr_t lock = reinterpret_cast<uintptr_t>(&launcherState.deletionLock);
  std::thread::id holder;
  bool held = false;
  size_t acquisitions = 0;
  for (const auto& call : fakeCalls().calls()) {
    if (call.handle == lock && call.name == "platformLockAcquire") {
      EXPECT_FALSE(held);
      held = true;
      holder = call.thread;
      ++acquisitions;
    } else if (call.handle == lock && call.name == "platformLockRelease") {
      held = false;
    } else if (call.name == "platformOpenEntry" || call.name == "platformFileAttributes" ||
               call.name == "platformPause") {
      EXPECT_TRUE(held && holder == call.thread) << call.name << " outside its thread's lock";
    }
  }
  EXPECT_EQ(acquisitions, deletingCleanups);
}

TEST_F(Sharing, AnEventWhileTheMainThreadWaitsEndsAnIgnoringChildWithCodeZero) {
  setTarget(L"C:\\Temp\\onefile_1_2");
  fakeTreeTargetGoneAfter(L"C:\\Temp\\onefile_1_2", 3);
  PlatformHandle child = fakeProcessCreate();
  childHandleStore(child);
  uint32_t status = 0xDEAD;
  std::thread mainThread([&] { status = waitForChild(); });
  sleepMs(10);  // the main thread is inside its unlimited wait by now
  EXPECT_EQ(consoleControlHandler(0), 0);
  mainThread.join();
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(fakeProcessCloseCount(child), 1u);
  EXPECT_EQ(launcherState.childProcess, nullptr);
  auto ends = fakeCalls().calls("platformTerminateProcess");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].value, 0u);
  std::vector<uint32_t> timeouts;
  for (const auto& wait : fakeCalls().calls("platformWaitForProcess")) timeouts.push_back(wait.value);
  std::sort(timeouts.begin(), timeouts.end());
  EXPECT_EQ(timeouts, (std::vector<uint32_t>{5000u, 0xFFFFFFFFu}));
}

TEST_F(Sharing, AChildThatEndsWithinTheGraceKeepsItsCode) {
  PlatformHandle child = fakeProcessCreate();
  childHandleStore(child);
  uint32_t status = 0xDEAD;
  std::thread mainThread([&] { status = waitForChild(); });
  std::thread childEnds([&] {
    sleepMs(8);  // well within the 25 ms that stand for 5000 ms
    fakeProcessEnd(child, 0xC000013Au);
  });
  sleepMs(2);
  consoleControlHandler(1);
  mainThread.join();
  childEnds.join();
  EXPECT_EQ(status, 0xC000013Au);
  EXPECT_TRUE(fakeCalls().calls("platformTerminateProcess").empty());
  EXPECT_EQ(fakeProcessCloseCount(child), 1u);
}

// Many runs with random timing: the child ends by itself at a random moment
// or never, one or two events arrive at random moments (before the wait
// ends, while the main thread reads the exit code, during its final
// clean-up or after it), and the main thread finishes with its own clean-up.
TEST_F(Sharing, RandomInterleavingsKeepOneOwnerAndOneDeletionAtATime) {
  std::mt19937 random(20261231);
  std::uniform_real_distribution<double> moment(0.0, 35.0);
  for (int run = 0; run < 100; ++run) {
    SetUp();
    setTarget(L"C:\\Temp\\onefile_1_2");
    fakeTreeTargetGoneAfter(L"C:\\Temp\\onefile_1_2", 1 + random() % 4);
    PlatformHandle child = fakeProcessCreate();
    childHandleStore(child);
    bool endsByItself = random() % 3 != 0;
    double childEnd = moment(random);
    int events = 1 + random() % 2;
    std::vector<double> eventMoments;
    for (int i = 0; i < events; ++i) eventMoments.push_back(moment(random));

    uint32_t status = 0xDEAD;
    std::thread mainThread([&] {
      status = waitForChild();
      cleanupExtraction();
    });
    std::thread childThread([&] {
      if (!endsByItself) return;
      sleepMs(childEnd);
      fakeProcessEnd(child, 42);
    });
    std::vector<std::thread> handlers;
    for (double at : eventMoments) {
      handlers.emplace_back([at] {
        sleepMs(at);
        consoleControlHandler(0);
      });
    }
    mainThread.join();
    childThread.join();
    for (auto& handler : handlers) handler.join();

    SCOPED_TRACE("run " + std::to_string(run));
    EXPECT_EQ(fakeProcessCloseCount(child), 1u);
    EXPECT_EQ(launcherState.childProcess, nullptr);
    bool forced = !fakeCalls().calls("platformTerminateProcess").empty();
    if (!endsByItself) {
      EXPECT_TRUE(forced);
      EXPECT_EQ(status, 0u);
    } else if (!forced) {
      EXPECT_EQ(status, 42u);
    } else {
      // The grace ran out just before the child ended by itself: whichever
      // end came first gave the exit code.
      EXPECT_TRUE(status == 0u || status == 42u) << status;
    }
    for (const auto& end : fakeCalls().calls("platformTerminateProcess")) EXPECT_EQ(end.value, 0u);
    expectDeletionsSerialized(1 + events);
    for (const auto& fault : fakeCalls().faults()) ADD_FAILURE() << "fault: " << fault;
    fakeCalls().clear();
  }
}

TEST_F(Sharing, AfterTheMainThreadHasFinishedAnEventFindsNoChild) {
  PlatformHandle child = fakeProcessCreate();
  childHandleStore(child);
  fakeProcessEnd(child, 5);
  EXPECT_EQ(waitForChild(), 5u);
  size_t callsBefore = fakeCalls().calls().size();
  EXPECT_EQ(childHandleBorrow(), nullptr);
  consoleControlHandler(0);  // deleteTargetDirectory is false
  // Nothing but the halt, which takes and gives back the main thread's
  // step lock.
  auto calls = fakeCalls().calls();
  ASSERT_EQ(calls.size(), callsBefore + 2);
  uintptr_t stepLock = reinterpret_cast<uintptr_t>(&launcherState.mainStepLock);
  EXPECT_EQ(calls[callsBefore].name, "platformLockAcquire");
  EXPECT_EQ(calls[callsBefore].handle, stepLock);
  EXPECT_EQ(calls[callsBefore + 1].name, "platformLockRelease");
  EXPECT_EQ(calls[callsBefore + 1].handle, stepLock);
}

TEST_F(Sharing, TheLastUserClosesWhoeverItIs) {
  PlatformHandle child = fakeProcessCreate();
  childHandleStore(child);
  PlatformHandle borrowed = childHandleBorrow();
  ASSERT_EQ(borrowed, child);
  childHandleRetire(child);  // the main thread is done first
  EXPECT_EQ(fakeProcessCloseCount(child), 0u);
  EXPECT_EQ(launcherState.childProcess, nullptr);
  EXPECT_EQ(childHandleBorrow(), nullptr);
  childHandleGiveBack(borrowed);
  EXPECT_EQ(fakeProcessCloseCount(child), 1u);
}

}  // namespace
