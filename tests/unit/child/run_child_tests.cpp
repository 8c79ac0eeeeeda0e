// launchChild (and its two halves), waitForChild and setChildEnvironment
// over the fakes: the arguments of the start, the handles closed, the exit
// status, the environment texts.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "launcher/child/child_handle.h"
#include "launcher/child/run_child.h"
#include "tests/unit/child/child_fixture.h"

std::wstring& fakeModulePath();

namespace {

using Launch = ChildTest;

// The launcher's calls in order, the locks left out.
std::vector<std::string> callNames() {
  std::vector<std::string> names;
  for (const auto& call : fakeCalls().calls()) {
    if (call.name.rfind("platformLock", 0) != 0) names.push_back(call.name);
  }
  return names;
}

TEST_F(Launch, StartsTheFirstEntryWithTheWholeCommandLineAndTheStandardHandles) {
  wcscpy(launcherState.firstEntryPath, L"C:\\Temp\\onefile_1_2\\app.exe");
  EXPECT_TRUE(launchChild());
  auto handles = fakeCalls().calls("platformStandardHandle");
  ASSERT_EQ(handles.size(), 3u);
  EXPECT_EQ(handles[0].value, 0u);  // input, output, error, in this order
  EXPECT_EQ(handles[1].value, 1u);
  EXPECT_EQ(handles[2].value, 2u);
  std::wstring expected = L"C:\\Temp\\onefile_1_2\\app.exe|" +
                         std::to_wstring(reinterpret_cast<uintptr_t>(fakeCommandLine())) +
                         L"|16|17|18";
  ASSERT_EQ(fakeCalls().calls("platformStartProcess").size(), 1u);
  EXPECT_EQ(fakeCalls().calls("platformStartProcess")[0].text, expected);
  // The thread handle is closed at once; the process handle is kept.
  PlatformHandle process = childHandleShare.childProcess;
  ASSERT_NE(process, nullptr);
  auto closes = fakeCalls().calls("platformCloseProcessHandle");
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_NE(closes[0].handle, reinterpret_cast<uintptr_t>(process));
  EXPECT_EQ(fakeProcessCloseCount(process), 0u);
}

// The launcher's calls from the start on, the standard handles and the
// command line left out, with each start's job (J: a job, -: none) and
// each breakaway setting (1: set, 0: cleared).
std::vector<std::string> startCalls() {
  std::vector<std::string> names;
  for (const auto& call : fakeCalls().calls()) {
    if (call.name.rfind("platformLock", 0) == 0 || call.name == "platformStandardHandle" ||
        call.name == "platformCommandLine") {
      continue;
    }
    std::string name = call.name;
    if (name == "platformStartProcess") name += call.handle != 0 ? " J" : " -";
    if (name == "platformSetJobBreakaway") name += call.value != 0 ? " 1" : " 0";
    names.push_back(name);
  }
  return names;
}

// The child exists in its job from its creation on, whatever moment this
// process is ended at: created inside the job where the system can, else
// born in it because this process joined it first (its breakaway cleared
// for the creation only), else, on the oldest systems, put in it before it
// runs. Without a job it runs all the same. The job stays open for the
// launcher's life: its close ends the child.
TEST_F(Launch, TheChildIsInItsJobFromItsCreation) {
  struct Case {
    const char* what;
    bool jobListKnown;
    uint32_t jobRefusal;  // the error of a creation inside the job, 0: none
    FakeJobOutcome jobs;
    std::vector<std::string> calls;
    bool launcherInJob;
  };
  for (const Case& c : std::vector<Case>{
           {"created inside the job", true, 0, FakeJobOutcome::kAssigned,
            {"platformCreateChildJob", "platformStartProcess J", "platformResumeThread",
             "platformCloseProcessHandle"},
            false},
           {"born in the job this process joined", false, 0, FakeJobOutcome::kAssigned,
            {"platformCreateChildJob", "platformStartProcess J", "platformAssignSelfToJob",
             "platformSetJobBreakaway 0", "platformStartProcess -", "platformSetJobBreakaway 1",
             "platformResumeThread", "platformCloseProcessHandle"},
            true},
           {"refused inside the job, born in it", true, 5, FakeJobOutcome::kAssigned,
            {"platformCreateChildJob", "platformStartProcess J", "platformAssignSelfToJob",
             "platformSetJobBreakaway 0", "platformStartProcess -", "platformSetJobBreakaway 1",
             "platformResumeThread", "platformCloseProcessHandle"},
            true},
           {"put in the job before it runs", false, 0, FakeJobOutcome::kCannotAssignSelf,
            {"platformCreateChildJob", "platformStartProcess J", "platformAssignSelfToJob",
             "platformStartProcess -", "platformAssignToJob", "platformResumeThread",
             "platformCloseProcessHandle"},
            false},
           {"no job at all", true, 0, FakeJobOutcome::kCannotCreate,
            {"platformCreateChildJob", "platformStartProcess -", "platformResumeThread",
             "platformCloseProcessHandle"},
            false}}) {
    memset(&launcherState, 0, sizeof launcherState);
    memset(&childHandleShare, 0, sizeof childHandleShare);
    memset(&childJobState, 0, sizeof childJobState);
    fakeCalls().clear();
    fakeStartKnowsJobList(c.jobListKnown);
    fakeStartRefusesJob(c.jobRefusal);
    fakeJobsWill(c.jobs);
    wcscpy(launcherState.firstEntryPath, L"C:\\Temp\\onefile_1_2\\app.exe");
    ASSERT_TRUE(launchChild()) << c.what;
    EXPECT_EQ(startCalls(), c.calls) << c.what;
    EXPECT_EQ(childJobState.launcherInChildJob, c.launcherInJob) << c.what;
    PlatformHandle job = c.jobs == FakeJobOutcome::kCannotCreate ? nullptr : reinterpret_cast<PlatformHandle>(0x7000);
    EXPECT_EQ(childJobState.childJob, job) << c.what;
    uintptr_t process = reinterpret_cast<uintptr_t>(childHandleShare.childProcess);
    ASSERT_NE(process, 0u) << c.what;
    for (const auto& assigned : fakeCalls().calls("platformAssignToJob")) EXPECT_EQ(assigned.handle, process);
    // The thread resumed is the one closed, not the process.
    uintptr_t thread = fakeCalls().calls("platformResumeThread")[0].handle;
    EXPECT_NE(thread, process);
    EXPECT_EQ(fakeCalls().calls("platformCloseProcessHandle")[0].handle, thread);
    // The job's handle stays open for the launcher's life: closing a
    // kill-on-close job would end the child.
    for (const auto& closed : fakeCalls().calls("platformCloseProcessHandle")) {
      EXPECT_NE(closed.handle, reinterpret_cast<uintptr_t>(job)) << c.what;
    }
  }
}

// A second start (the cached mode's, after an abandoned one) uses the same
// job; a launcher that has joined it does not try the job list again.
TEST_F(Launch, ASecondStartUsesTheSameJob) {
  fakeStartKnowsJobList(false);
  wcscpy(launcherState.firstEntryPath, L"C:\\Cache\\app-0123456789abcdef\\app.exe");
  SuspendedChild child;
  ASSERT_TRUE(beginChildStart(child));
  abandonChildStart(child);
  fakeCalls().clear();
  ASSERT_TRUE(launchChild());
  EXPECT_EQ(startCalls(), (std::vector<std::string>{"platformSetJobBreakaway 0", "platformStartProcess -",
                                                    "platformSetJobBreakaway 1", "platformResumeThread",
                                                    "platformCloseProcessHandle"}));
}

// Written at the exit of a death test's process: how the suspended child
// was treated before the report.
void reportTerminations() {
  auto ends = fakeCalls().calls("platformTerminateProcess");
  fprintf(stderr, "terminations: %zu", ends.size());
  for (const auto& end : ends) fprintf(stderr, " (code %u)", end.value);
  fprintf(stderr, "\n");
}

TEST_F(Launch, AChildThatCannotBeResumedIsEndedAndTheStartFails) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  wcscpy(launcherState.firstEntryPath, L"C:\\Temp\\onefile_1_2\\app.exe");
  fakeResumeFailWith(5);
  EXPECT_EXIT(launchChild(), ::testing::ExitedWithCode(2),
              "Error, couldn't launch child \\(\\[Error 5\\] ");
  EXPECT_EXIT(
      {
        atexit(reportTerminations);
        launchChild();
      },
      ::testing::ExitedWithCode(2), "terminations: 1 \\(code 1\\)");
}

// A start abandoned before the child ran (the cached mode's check failed
// meanwhile): the child is ended unresumed and waited for, its handles
// closed, its job kept, and the start step is over, so another start can
// follow.
TEST_F(Launch, AnAbandonedStartEndsTheChildUnrunAndLeavesNothingOpen) {
  wcscpy(launcherState.firstEntryPath, L"C:\\Cache\\app-0123456789abcdef\\app.exe");
  SuspendedChild child;
  ASSERT_TRUE(beginChildStart(child));
  ASSERT_NE(child.process, nullptr);
  fakeCalls().clear();
  abandonChildStart(child);
  // The job stays: the next start uses it.
  EXPECT_EQ(callNames(), (std::vector<std::string>{"platformTerminateProcess", "platformWaitForProcess",
                                                    "platformCloseProcessHandle", "platformCloseProcessHandle"}));
  uintptr_t process = reinterpret_cast<uintptr_t>(child.process);
  EXPECT_EQ(fakeCalls().calls("platformTerminateProcess")[0].handle, process);
  EXPECT_EQ(fakeCalls().calls("platformWaitForProcess")[0].handle, process);
  EXPECT_EQ(fakeCalls().calls("platformCloseProcessHandle")[1].handle, process);
  EXPECT_EQ(childJobState.childJob, reinterpret_cast<PlatformHandle>(0x7000));
  EXPECT_EQ(childHandleShare.childProcess, nullptr);
  EXPECT_EQ(fakeCalls().calls("platformLockRelease").size(), 1u);
  EXPECT_TRUE(launchChild());
  EXPECT_NE(childHandleShare.childProcess, nullptr);
}

// A creation that failed is only recorded by the first half: abandoning it
// closes nothing, and completing it reports the failure as a plain start.
TEST_F(Launch, AFailedCreationIsReportedOnlyWhenTheStartIsCompleted) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  wcscpy(launcherState.firstEntryPath, L"C:\\Cache\\app-0123456789abcdef\\app.exe");
  fakeStartFailWith(193);
  SuspendedChild child;
  ASSERT_TRUE(beginChildStart(child));
  EXPECT_EQ(child.process, nullptr);
  EXPECT_EQ(child.error, 193u);
  fakeCalls().clear();
  abandonChildStart(child);
  EXPECT_EQ(callNames(), std::vector<std::string>{});
  fakeStartFailWith(193);
  EXPECT_EXIT(
      {
        SuspendedChild failed;
        beginChildStart(failed);
        completeChildStart(failed);
      },
      ::testing::ExitedWithCode(2), "Error, couldn't launch child \\(\\[Error 193\\] ");
}

TEST_F(Launch, NoChildIsStartedOnceTheHaltIsRaised) {
  wcscpy(launcherState.firstEntryPath, L"C:\\Temp\\onefile_1_2\\app.exe");
  launcherState.launchHalted = true;
  EXPECT_FALSE(launchChild());
  EXPECT_TRUE(fakeCalls().calls("platformStartProcess").empty());
  EXPECT_EQ(childHandleShare.childProcess, nullptr);
}

TEST_F(Launch, WaitsWithoutLimitAndReturnsEvery32BitCode) {
  for (uint32_t code : {0u, 1u, 2u, 3u, 0x7FFFFFFFu, 0x80000000u, 0xC0000005u, 0xFFFFFFFFu}) {
    fakeCalls().clear();
    PlatformHandle child = fakeProcessCreate();
    childHandleStore(child);
    fakeProcessEnd(child, code);
    EXPECT_EQ(waitForChild(), code);
    auto waits = fakeCalls().calls("platformWaitForProcess");
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].value, 0xFFFFFFFFu);
    EXPECT_EQ(fakeProcessCloseCount(child), 1u);
    EXPECT_EQ(childHandleShare.childProcess, nullptr);
  }
}

TEST_F(Launch, AnUnreadableExitCodeGivesOne) {
  PlatformHandle child = fakeProcessCreate();
  childHandleStore(child);
  fakeProcessEnd(child, 0);
  fakeProcessFailExitCode(true);
  EXPECT_EQ(waitForChild(), 1u);
  EXPECT_EQ(fakeProcessCloseCount(child), 1u);
}

TEST_F(Launch, SetsParentAndBinaryFromTheProcessIdAndTheModulePath) {
  fakeModulePath() = L"C:\\apps\\my launcher.exe";
  setChildEnvironment();
  auto sets = fakeCalls().calls("platformSetEnvironmentVariable");
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0].text, L"KESTAV_ONEFILE_PARENT=" + std::to_wstring(GetCurrentProcessId()));
  EXPECT_EQ(sets[1].text, L"KESTAV_ONEFILE_BINARY=C:\\apps\\my launcher.exe");
  auto reads = fakeCalls().calls("platformOwnModulePath");
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].value, 4097u);
  EXPECT_STREQ(ownModulePath, L"C:\\apps\\my launcher.exe");
}

TEST_F(Launch, AModulePathThatFillsTheBufferWithItsTerminatorIsKept) {
  fakeModulePath() = std::wstring(4096, L'p');
  setChildEnvironment();
  EXPECT_EQ(fakeCalls().calls("platformSetEnvironmentVariable")[1].text,
            L"KESTAV_ONEFILE_BINARY=" + std::wstring(4096, L'p'));
}

TEST_F(Launch, AModulePathWithoutTerminatorEndsTheProcessAbnormally) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fakeModulePath() = std::wstring(4097, L'p');
  EXPECT_EXIT(setChildEnvironment(), ::testing::ExitedWithCode(3), "");
}

}  // namespace
