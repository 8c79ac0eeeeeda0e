// Console control events reaching a real launcher while its child runs.
// Needs a console that the launcher shares: CTest runs this executable inside
// a pseudo-terminal (script), where Wine gives it one, and the runner sends
// GenerateConsoleCtrlEvent(type, 0) to every process of that console, the
// probe child included. (On Windows a GUI-subsystem launcher would share no
// console with its caller; this is how the handler is reached under test.)
#include <stdio.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/child/child_e2e_fixture.h"

namespace {

// The launcher's exit status after an event: its handler never claims one,
// and once its clean-up has begun the main thread leaves the end of the
// process to the event's default handling, which under Wine ends the
// process with 0 (on Windows with STATUS_CONTROL_C_EXIT, 0xC000013A).
constexpr uint32_t kDefaultHandlingStatus = 0;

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
// the event to the default handling, which gives the launcher's status.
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
    // The child's own code is the child's; the launcher's status is the
    // event's, however the child's end and the handler's clean-up fall.
    EXPECT_EQ(result.exitCode, kDefaultHandlingStatus);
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
  EXPECT_EQ(result.exitCode, kDefaultHandlingStatus);
  // Not a speed figure: the child must have been given its 5000 ms.
  EXPECT_GE(result.elapsedMs, 2000.0 + 5000.0 - 50.0);
  EXPECT_LT(result.elapsedMs, 50000.0) << "the child was not ended";
  printf("ignoring child: launcher status 0x%08X, child %s, %.0f ms\n", result.exitCode,
         found.value("observed-exit-code").c_str(), result.elapsedMs);
}

// Events that reach the launcher while it is still extracting: the main
// thread closes the file it is writing and creates nothing more, the child
// is never started, and the clean-up, which runs once that file is closed,
// leaves nothing on disk. The event is sent once a file of the extraction
// shows the moment wanted.
class EventDuringExtraction : public ConsoleEvent {
 protected:
  static constexpr uint64_t kLarge = 256ull << 20;

  // The probe first, then a large entry, a second one, and one in a
  // directory of its own.
  static std::vector<PayloadEntry> entries() {
    return {{L"app.exe", readFileBytes(probePath())},
            {L"large.bin", std::string(kLarge, 'L')},
            {L"second.bin", std::string(kLarge / 4, 'S')},
            {L"later\\last.txt", "last"}};
  }

  // The size of `name` in the launch's target directory, -1 while it (or the
  // directory) does not exist.
  int64_t sizeInTarget(const std::wstring& name) const {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((temp_ + L"\\onefile_*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return -1;
    FindClose(search);
    std::wstring path = temp_ + L"\\" + found.cFileName + L"\\" + name;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  }

  // A launch that gets CTRL_C_EVENT as soon as `when` holds.
  ProcessResult launchWithEventWhen(std::function<bool()> when) {
    ProcessRun run = runOf(launcherWith(entries()), L"launcher.exe");
    run.ctrlEventType = 0;
    run.ctrlEventWhen = std::move(when);
    run.timeoutMs = 120000;
    return runProcess(run);
  }

  void expectNothingLeftAndNoChild(const ProcessResult& result) {
    ASSERT_TRUE(result.started) << "start error " << result.startError;
    EXPECT_TRUE(result.triggered) << "the moment never came";
    EXPECT_EQ(result.exitCode, kDefaultHandlingStatus);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "") << "the main thread went on";
    EXPECT_FALSE(pathExists(reportPath_)) << "the child was started";
    std::vector<std::wstring> left = listTree(temp_);
    EXPECT_TRUE(left.empty()) << narrow(left.front()) << " and " << left.size() - 1 << " more";
  }
};

TEST_F(EventDuringExtraction, InTheMiddleOfALargeEntryNothingIsLeft) {
  int64_t sizeAtEvent = -1;
  ProcessResult result = launchWithEventWhen([&] {
    sizeAtEvent = sizeInTarget(L"large.bin");
    return sizeAtEvent > 0;
  });
  // The premise: the event went out while the large file was being written.
  ASSERT_LT(sizeAtEvent, static_cast<int64_t>(kLarge)) << "the large entry was complete already";
  expectNothingLeftAndNoChild(result);
  printf("event with %lld of %llu bytes of the large entry written: status 0x%08X\n",
         static_cast<long long>(sizeAtEvent), static_cast<unsigned long long>(kLarge),
         result.exitCode);
}

// The event goes out once the large entry is complete, as the extraction
// passes to the next entry. (Where exactly it lands, the extraction's unit
// tests place it: between the two entries, or in the first chunks of the
// next.)
TEST_F(EventDuringExtraction, AsOneEntryEndsAndTheNextBeginsNothingIsLeft) {
  int64_t nextAtEvent = -1;
  ProcessResult result = launchWithEventWhen([&] {
    if (sizeInTarget(L"large.bin") != static_cast<int64_t>(kLarge)) return false;
    nextAtEvent = sizeInTarget(L"second.bin");
    return true;
  });
  ASSERT_TRUE(result.triggered);
  expectNothingLeftAndNoChild(result);
  printf("event after the large entry, the next one %s: status 0x%08X\n",
         nextAtEvent < 0 ? "not yet created" : ("at " + std::to_string(nextAtEvent) + " bytes").c_str(),
         result.exitCode);
}

}  // namespace
