// The launcher ended from outside (TerminateProcess, as a task manager, a
// time-out or a service manager ends it) at moments spread around its
// child's creation: before the job is made, between the job and the
// creation, with the child just created suspended, just after it was
// resumed. Whatever the moment, no process that the launcher
// started survives it. The launchers are the test-only builds with marks
// (tests/harness/start_marks.h), one that creates the child inside its job
// and one that starts it as a system without that does.
#include <stdio.h>

#include "tests/e2e/child/child_e2e_fixture.h"
#include "tests/harness/start_marks.h"

namespace {

using StartKill = ChildLaunch;

struct KillMoment {
  int mark;
  uint32_t delayMs;  // after the mark was set; beyond kStartMarkPauseMs: in the step after it
};

// Every mark at once and half-way through its pause, and the moments
// just after the creation returned, while the suspended child is put in
// its job (where the job list is unknown) and resumed. Not inside
// CreateProcessW itself: on Windows the creation is one step of the
// system's, but under Wine a creator ended in the middle of it can leave
// the new process's Unix side blocked for ever in its first request to
// the Wine server (the server has ended the process, as the job asks, and
// never answers): no Windows call sees it or can end it, and it keeps the
// Unix files that it inherited, a test runner's output among them.
std::vector<KillMoment> killMoments() {
  std::vector<KillMoment> moments;
  for (int mark = 0; mark <= 3; ++mark) {
    moments.push_back({mark, 0});
    moments.push_back({mark, kStartMarkPauseMs / 2});
  }
  for (uint32_t after : {10u, 25u, 110u, 140u}) moments.push_back({2, after});
  return moments;
}

TEST_F(StartKill, NoChildSurvivesALauncherEndedAroundItsStart) {
  for (const wchar_t* variant : {L"kestav-launcher-marks.exe", L"kestav-launcher-marks-nested.exe"}) {
    std::string resource = payloadFor(probeEntries());
    std::wstring exe = scratch_ + L"\\marked.exe";
    ASSERT_TRUE(writeExecutableWithResource(binaryDirectory() + L"\\" + variant, exe, &resource));
    for (const KillMoment& moment : killMoments()) {
      ProcessRun run = runOf(exe, L"launcher.exe");
      // No pipes: a child left behind would hold them, and the runner would
      // wait for it as a caller reading the launcher's output does.
      run.connectStandardStreams = false;
      set(run, L"PROBE_SLEEP_MS", L"600000");
      run.timeoutMs = 30000;
      uint32_t launcher = 0;
      ULONGLONG reached = 0;
      run.onStart = [&](uint32_t id) { launcher = id; };
      run.terminateWhen = [&] {
        if (reached == 0 && startMarkReached(launcher, moment.mark)) reached = GetTickCount64();
        return reached != 0 && GetTickCount64() >= reached + moment.delayMs;
      };
      ProcessResult result = runProcess(run);
      std::string where = narrow(variant) + " mark " + std::to_string(moment.mark) + " +" +
                          std::to_string(moment.delayMs) + " ms";
      ASSERT_TRUE(result.triggered) << "the launcher never reached " << where;
      EXPECT_EQ(result.exitCode, kTerminatedByRunner) << where;
      std::vector<uint32_t> survivors = endSurvivingChildren(result.processId, 10000);
      EXPECT_TRUE(survivors.empty()) << where << ": " << survivors.size() << " child process(es) survived";
      removeTree(temp_);
      CreateDirectoryW(temp_.c_str(), nullptr);
    }
  }
}

}  // namespace
