// launchChild (and its two halves), waitForChild and setChildEnvironment
// over the fakes: the arguments of the start, the handles closed, the exit
// status, the environment texts.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include "child/child_handle.h"
#include "child/run_child.h"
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
  PlatformHandle process = launcherState.childProcess;
  ASSERT_NE(process, nullptr);
  auto closes = fakeCalls().calls("platformCloseProcessHandle");
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_NE(closes[0].handle, reinterpret_cast<uintptr_t>(process));
  EXPECT_EQ(fakeProcessCloseCount(process), 0u);
}

// The child is created suspended (platformStartProcess) and its thread runs
// only after the process is in the job, so nothing it does escapes the job.
TEST_F(Launch, TheChildRunsOnlyOnceItIsInItsJob) {
  wcscpy(launcherState.firstEntryPath, L"C:\\Temp\\onefile_1_2\\app.exe");
  ASSERT_TRUE(launchChild());
  EXPECT_EQ(callNames(), (std::vector<std::string>{
                             "platformStandardHandle", "platformStandardHandle",
                             "platformStandardHandle", "platformCommandLine",
                             "platformStartProcess", "platformCreateChildJob",
                             "platformAssignToJob", "platformResumeThread",
                             "platformCloseProcessHandle"}));
  uintptr_t process = reinterpret_cast<uintptr_t>(launcherState.childProcess);
  EXPECT_EQ(fakeCalls().calls("platformAssignToJob")[0].handle, process);
  // The thread resumed is the one closed, not the process.
  uintptr_t thread = fakeCalls().calls("platformResumeThread")[0].handle;
  EXPECT_NE(thread, process);
  EXPECT_EQ(fakeCalls().calls("platformCloseProcessHandle")[0].handle, thread);
  // The job stays open for the life of the launcher: its close ends the child.
  EXPECT_EQ(launcherState.childJob, reinterpret_cast<PlatformHandle>(0x7000));
  EXPECT_TRUE(fakeCalls().calls("platformCloseJob").empty());
}

TEST_F(Launch, WithoutAJobTheChildRunsAllTheSame) {
  struct Case {
    FakeJobOutcome outcome;
    std::vector<std::string> jobCalls;
  };
  for (const Case& c : std::vector<Case>{
           {FakeJobOutcome::kCannotCreate, {"platformCreateChildJob"}},
           {FakeJobOutcome::kCannotAssign,
            {"platformCreateChildJob", "platformAssignToJob", "platformCloseJob"}}}) {
    memset(&launcherState, 0, sizeof launcherState);
    fakeCalls().clear();
    fakeJobsWill(c.outcome);
    wcscpy(launcherState.firstEntryPath, L"C:\\Temp\\onefile_1_2\\app.exe");
    ASSERT_TRUE(launchChild());
    std::vector<std::string> expected = {"platformStandardHandle", "platformStandardHandle",
                                         "platformStandardHandle", "platformCommandLine",
                                         "platformStartProcess"};
    expected.insert(expected.end(), c.jobCalls.begin(), c.jobCalls.end());
    expected.push_back("platformResumeThread");
    expected.push_back("platformCloseProcessHandle");
    EXPECT_EQ(callNames(), expected);
    EXPECT_EQ(launcherState.childJob, nullptr);
    EXPECT_NE(launcherState.childProcess, nullptr);
  }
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
// meanwhile): the child is ended unresumed and waited for, its handles and
// its job are closed, and the start step is over, so another start can
// follow.
TEST_F(Launch, AnAbandonedStartEndsTheChildUnrunAndLeavesNothingOpen) {
  wcscpy(launcherState.firstEntryPath, L"C:\\Cache\\app-0123456789abcdef\\app.exe");
  SuspendedChild child;
  ASSERT_TRUE(beginChildStart(child));
  ASSERT_NE(child.process, nullptr);
  fakeCalls().clear();
  abandonChildStart(child);
  EXPECT_EQ(callNames(), (std::vector<std::string>{"platformTerminateProcess", "platformWaitForProcess",
                                                    "platformCloseProcessHandle", "platformCloseProcessHandle",
                                                    "platformCloseJob"}));
  uintptr_t process = reinterpret_cast<uintptr_t>(child.process);
  EXPECT_EQ(fakeCalls().calls("platformTerminateProcess")[0].handle, process);
  EXPECT_EQ(fakeCalls().calls("platformWaitForProcess")[0].handle, process);
  EXPECT_EQ(fakeCalls().calls("platformCloseProcessHandle")[1].handle, process);
  EXPECT_EQ(launcherState.childJob, nullptr);
  EXPECT_EQ(launcherState.childProcess, nullptr);
  EXPECT_EQ(fakeCalls().calls("platformLockRelease").size(), 1u);
  EXPECT_TRUE(launchChild());
  EXPECT_NE(launcherState.childProcess, nullptr);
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
  EXPECT_EQ(launcherState.childProcess, nullptr);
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
    EXPECT_EQ(launcherState.childProcess, nullptr);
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
  EXPECT_STREQ(launcherState.ownModulePath, L"C:\\apps\\my launcher.exe");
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
