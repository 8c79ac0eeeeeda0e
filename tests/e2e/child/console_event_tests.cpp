// Console control events reaching a real launcher while its child runs.
// Needs a console that the launcher shares: CTest runs this executable inside
// a pseudo-terminal (script), where Wine gives it one, and the runner sends
// GenerateConsoleCtrlEvent(type, 0) to every process of that console, the
// probe child included. (On Windows a GUI-subsystem launcher would share no
// console with its caller; this is how the handler is reached under test.)
#include <stdio.h>

#include "tests/e2e/child/child_e2e_fixture.h"

namespace {

// The status that the default handling of an event gives the launcher:
// STATUS_CONTROL_C_EXIT on Windows; Wine's default handler ends the process
// with 0 instead.
constexpr uint32_t kControlCExit = 0xC000013Au;
constexpr uint32_t kWineDefaultExit = 0;

// Either the default handling ends the launcher, or its main thread returns
// the child's code first: both are allowed.
bool endedByEventOrChild(uint32_t status, uint32_t childCode) {
  return status == kControlCExit || status == kWineDefaultExit || status == childCode;
}

class ConsoleEvent : public ChildLaunch {
 protected:
  ProcessRun eventRun(int eventType) {
    ProcessRun run = runOf(launcherWith(probeEntries()), L"launcher.exe");
    set(run, L"PROBE_HELPER", probePath());
    set(run, L"PROBE_WATCH", L"1");
    run.ctrlEventType = eventType;
    run.ctrlEventDelayMs = 2000;  // the child is running by then
    run.timeoutMs = 60000;
    return run;
  }
};

// The child ends by itself 1000 ms after the event, with its own code; the
// launcher's handler waits for it, deletes the target directory and leaves
// the event to the default handling.
// (Only CTRL_C_EVENT: Wine does not deliver a CTRL_BREAK_EVENT sent to
// process group 0.)
TEST_F(ConsoleEvent, AChildThatEndsWithinTheGraceKeepsItsOwnCode) {
  for (int eventType : {0}) {
    SCOPED_TRACE("event " + std::to_string(eventType));
    ProcessRun run = eventRun(eventType);
    set(run, L"PROBE_CTRL_EXIT_MS", L"1000");
    set(run, L"PROBE_SLEEP_MS", L"60000");
    set(run, L"PROBE_EXIT_CODE", L"7");
    ProcessResult result = runProcess(run);
    ASSERT_TRUE(result.started) << "start error " << result.startError;
    ProbeReport found = reportWith("observed-exit-code");
    EXPECT_EQ(found.values("ctrl-event"), std::vector<std::string>{std::to_string(eventType)});
    EXPECT_EQ(found.value("exit"), "7");
    EXPECT_EQ(found.value("observed-exit-code"), "7");
    EXPECT_FALSE(pathExists(targetOf(found)));
    EXPECT_TRUE(listTree(temp_).empty());
    EXPECT_TRUE(endedByEventOrChild(result.exitCode, 7)) << result.exitCode;
    printf("event %d, child ends in the grace: launcher status 0x%08X, child %s, %.0f ms\n",
           eventType, result.exitCode, found.value("observed-exit-code").c_str(),
           result.elapsedMs);
  }
}

// The child claims the event and would sleep for a minute: 5000 ms after
// the event the handler ends it with exit code 0 and deletes the target.
TEST_F(ConsoleEvent, AChildThatIgnoresTheEventIsEndedWithCodeZeroAfterTheGrace) {
  ProcessRun run = eventRun(0);
  set(run, L"PROBE_IGNORE_CTRL", L"1");
  set(run, L"PROBE_SLEEP_MS", L"60000");
  set(run, L"PROBE_EXIT_CODE", L"9");
  ProcessResult result = runProcess(run);
  ASSERT_TRUE(result.started) << "start error " << result.startError;
  ProbeReport found = reportWith("observed-exit-code");
  EXPECT_EQ(found.values("ctrl-event"), std::vector<std::string>{"0"});
  EXPECT_FALSE(found.has("exit")) << "the child ended by itself";
  EXPECT_EQ(found.value("observed-exit-code"), "0");
  EXPECT_FALSE(pathExists(targetOf(found)));
  EXPECT_TRUE(listTree(temp_).empty());
  EXPECT_TRUE(endedByEventOrChild(result.exitCode, 0)) << result.exitCode;
  // Not a speed figure: the child must have been given its 5000 ms.
  EXPECT_GE(result.elapsedMs, 2000.0 + 5000.0 - 50.0);
  EXPECT_LT(result.elapsedMs, 50000.0) << "the child was not ended";
  printf("ignoring child: launcher status 0x%08X, child %s, %.0f ms\n", result.exitCode,
         found.value("observed-exit-code").c_str(), result.elapsedMs);
}

}  // namespace
