// launchChild, waitForChild and setChildEnvironment over the fakes: the
// arguments of the start, the handles closed, the exit status, the
// environment texts.
#include <windows.h>

#include "child/child_handle.h"
#include "child/run_child.h"
#include "tests/unit/child/child_fixture.h"

std::wstring& fakeModulePath();

namespace {

using Launch = ChildTest;

TEST_F(Launch, StartsTheFirstEntryWithTheWholeCommandLineAndTheStandardHandles) {
  wcscpy(launcherState.firstEntryPath, L"C:\\Temp\\onefile_1_2\\app.exe");
  EXPECT_TRUE(launchChild());
  auto calls = fakeCalls().calls();
  std::vector<std::string> names;
  for (const auto& call : calls) {
    if (call.name.rfind("platformLock", 0) != 0) names.push_back(call.name);
  }
  ASSERT_EQ(names, (std::vector<std::string>{"platformStandardHandle", "platformStandardHandle",
                                             "platformStandardHandle", "platformCommandLine",
                                             "platformStartProcess",
                                             "platformCloseProcessHandle"}));
  auto handles = fakeCalls().calls("platformStandardHandle");
  EXPECT_EQ(handles[0].value, 0u);  // input, output, error, in this order
  EXPECT_EQ(handles[1].value, 1u);
  EXPECT_EQ(handles[2].value, 2u);
  std::wstring expected = L"C:\\Temp\\onefile_1_2\\app.exe|" +
                         std::to_wstring(reinterpret_cast<uintptr_t>(fakeCommandLine())) +
                         L"|16|17|18";
  EXPECT_EQ(fakeCalls().calls("platformStartProcess")[0].text, expected);
  // The thread handle is closed at once; the process handle is kept.
  PlatformHandle process = launcherState.childProcess;
  ASSERT_NE(process, nullptr);
  EXPECT_NE(fakeCalls().calls("platformCloseProcessHandle")[0].handle,
            reinterpret_cast<uintptr_t>(process));
  EXPECT_EQ(fakeProcessCloseCount(process), 0u);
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
