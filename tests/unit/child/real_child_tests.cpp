// runChild, cleanupExtraction and consoleControlHandler over the real
// platform: a real probe child started from a target directory that holds
// its image, the test process standing in for the launcher, and a console
// handler called from a second thread while the main thread waits.
#include <gtest/gtest.h>
#include <string.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "launcher/child/cleanup.h"
#include "launcher/child/console_control.h"
#include "launcher/child/run_child.h"
#include "launcher/shared/launcher_state.h"
#include "tests/harness/launcher_fixture.h"
#include "tests/harness/scratch.h"
#include "tests/probe/probe_report.h"

namespace {

class RealChild : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(&launcherState, 0, sizeof launcherState);
    scratch_ = makeScratchDirectory(L"real-child");
    target_ = scratch_ + L"\\onefile_1_2";
    CreateDirectoryW(target_.c_str(), nullptr);
    CreateDirectoryW((target_ + L"\\lib").c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(probePath().c_str(), (target_ + L"\\app.exe").c_str(), FALSE));
    ASSERT_TRUE(writeFileBytes(target_ + L"\\lib\\data.bin", std::string(1000, 'd')));
    reportPath_ = scratch_ + L"\\report.txt";
    wcscpy(launcherState.targetDirectory, target_.c_str());
    wcscpy(launcherState.firstEntryPath, (target_ + L"\\app.exe").c_str());
    launcherState.deleteTargetDirectory = true;
    launcherState.targetDirectoryCreated = true;
    for (const wchar_t* name : {L"PROBE_EXIT_CODE", L"PROBE_SLEEP_MS", L"PROBE_WATCH",
                                L"PROBE_HELPER", L"KESTAV_ONEFILE_PARENT", L"KESTAV_ONEFILE_BINARY"}) {
      SetEnvironmentVariableW(name, nullptr);
    }
    SetEnvironmentVariableW(L"PROBE_REPORT", reportPath_.c_str());
  }
  void TearDown() override { removeTree(scratch_); }

  // Waits (up to 20 s) until the report holds `key`.
  ProbeReport reportWith(const std::string& key) {
    for (int i = 0; i < 400; ++i) {
      ProbeReport report = readProbeReport(reportPath_);
      if (report.has(key)) return report;
      Sleep(50);
    }
    return readProbeReport(reportPath_);
  }

  std::wstring scratch_, target_, reportPath_;
};

TEST_F(RealChild, RunsWithTheCallersCommandLineAndEnvironmentThenDeletes) {
  SetEnvironmentVariableW(L"PROBE_EXIT_CODE", L"0xC0000005");
  SetEnvironmentVariableW(L"KESTAV_ONEFILE_PARENT", L"stale");
  uint32_t status = runChild();
  EXPECT_EQ(launcherState.childProcess, nullptr);
  cleanupExtraction();
  EXPECT_EQ(status, 0xC0000005u);
  ProbeReport report = readProbeReport(reportPath_);
  EXPECT_EQ(widen(report.value("command-line")), std::wstring(GetCommandLineW()));
  EXPECT_EQ(report.value("parent"), std::to_string(GetCurrentProcessId()));
  wchar_t self[4097];
  GetModuleFileNameW(nullptr, self, 4097);
  EXPECT_EQ(widen(report.value("binary")), std::wstring(self));
  wchar_t cwd[4097];
  GetCurrentDirectoryW(4097, cwd);
  EXPECT_EQ(widen(report.value("cwd")), std::wstring(cwd));
  EXPECT_FALSE(pathExists(target_));
  EXPECT_TRUE(pathExists(scratch_)) << "the target's parent stays";
}

TEST_F(RealChild, AHandlerWhileTheMainThreadWaitsEndsTheChildWithCodeZeroAfterTheGrace) {
  SetEnvironmentVariableW(L"PROBE_SLEEP_MS", L"60000");
  SetEnvironmentVariableW(L"PROBE_WATCH", L"1");
  SetEnvironmentVariableW(L"PROBE_HELPER", probePath().c_str());
  uint32_t status = 0xDEAD;
  // runChild's pieces: once the handler has begun, runChild itself leaves
  // the end of the process to the event's default handling and never
  // returns (the end-to-end console event tests show that).
  std::thread mainThread([&] {
    setChildEnvironment();
    ASSERT_TRUE(launchChild());
    status = waitForChild();
    cleanupExtraction();
  });
  ASSERT_TRUE(reportWith("start-qpc").has("start-qpc")) << "the child did not start";
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(consoleControlHandler(0), 0);
  double handlerMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  mainThread.join();
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(reportWith("observed-exit-code").value("observed-exit-code"), "0");
  EXPECT_FALSE(reportWith("observed-exit-code").has("exit")) << "the child ended by itself";
  EXPECT_FALSE(pathExists(target_));
  // Not a speed figure: the 5000 ms grace must have been given.
  EXPECT_GE(handlerMs, 4900.0);
  printf("handler: %.0f ms (grace, forced end, deletion)\n", handlerMs);
}

TEST_F(RealChild, AFileHeldOpenWithoutDeleteSharingKeepsTheDirectoryAfterEveryAttempt) {
  HANDLE held = CreateFileW((target_ + L"\\lib\\data.bin").c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto start = std::chrono::steady_clock::now();
  cleanupExtraction();
  double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(isDirectory(target_));
  EXPECT_TRUE(pathExists(target_ + L"\\lib\\data.bin"));
  // Not a speed figure: 20 pauses of 100 ms lie between the 21 attempts.
  EXPECT_GE(ms, 1950.0);
  printf("clean-up with a held file: %.0f ms\n", ms);
  CloseHandle(held);
}

// Before extraction starts (from the handler's registration until step 5)
// an event finds deleteTargetDirectory false: a directory of the target's
// name, even one that exists, is left alone.
TEST_F(RealChild, BeforeExtractionAnEventDeletesNothing) {
  launcherState.deleteTargetDirectory = false;
  for (uint32_t event : {0u, 1u, 2u, 5u, 6u}) EXPECT_EQ(consoleControlHandler(event), 0);
  EXPECT_TRUE(pathExists(target_ + L"\\lib\\data.bin"));
}

}  // namespace
