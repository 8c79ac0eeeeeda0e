// Starting a program the way a caller of the launcher does, and observing
// everything a caller can observe: its standard output and standard error,
// byte for byte, and its full 32-bit exit code read with GetExitCodeProcess.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct ProcessRun {
  // lpApplicationName; empty: none, the program comes from the command line.
  std::wstring application;
  // lpCommandLine, passed exactly as written (quoting, spaces, empty
  // arguments are the test's own).
  std::wstring commandLine;
  // Empty: the caller's current directory.
  std::wstring workingDirectory;
  // Variables set (or replaced) in a copy of the caller's environment, and
  // variables removed from it. Names compare without regard to letter case.
  std::vector<std::pair<std::wstring, std::wstring>> setEnvironment;
  std::vector<std::wstring> removeEnvironment;
  // False: the program gets no standard handles at all (null handles), the
  // way a program started from Explorer has none.
  bool connectStandardStreams = true;
  // The run is ended with exit code 0xDEAD after this long.
  uint32_t timeoutMs = 180000;
  // When set, GenerateConsoleCtrlEvent(ctrlEventType, 0) is sent this many
  // milliseconds after the start (needs a console: see driver.cpp).
  int ctrlEventType = -1;
  uint32_t ctrlEventDelayMs = 0;
  // Instead of the delay: the event is sent as soon as this holds, polled
  // every 5 ms while the program runs (a file appeared, a report was
  // written), so that the test waits for a fact rather than for a time.
  std::function<bool()> ctrlEventWhen;
  // When set, called with the program's process id right after its start,
  // before any wait (for a terminateWhen that needs the id).
  std::function<void(uint32_t processId)> onStart;
  // When set, polled the same way: as soon as it holds, the program is
  // ended with TerminateProcess(kTerminatedByRunner), as a task manager or
  // a time-out ends it.
  std::function<bool()> terminateWhen;
  // Measure the peak working set (ProcessResult::peakWorkingSetBytes): read
  // every 10 ms during the wait and once after the end.
  bool samplePeakWorkingSet = false;
};

// The exit code that terminateWhen gives the program.
constexpr uint32_t kTerminatedByRunner = 0x7E12;

struct ProcessResult {
  bool started = false;
  // Whether ctrlEventWhen or terminateWhen held before the program ended,
  // so that the event was sent or the program ended by the runner.
  bool triggered = false;
  uint32_t startError = 0;  // GetLastError of a failed CreateProcessW
  bool timedOut = false;
  uint32_t processId = 0;
  uint32_t exitCode = 0;
  std::string standardOutput;
  std::string standardError;
  double elapsedMs = 0;  // from just before CreateProcessW to the end of the wait
  // With samplePeakWorkingSet: the largest PeakWorkingSetSize read from the
  // process's handle; 0 when the system reports none.
  uint64_t peakWorkingSetBytes = 0;
  // With samplePeakWorkingSet also the largest PeakPagefileUsage read. Wine
  // reports there the process's current private resident memory, not a
  // peak, so the largest reading is the peak as far as the sampling sees.
  uint64_t peakPagefileBytes = 0;
  // The two moments of elapsedMs as QueryPerformanceCounter values, and the
  // counter's frequency: one clock shared by every process, for benchmarks.
  int64_t startCounter = 0;
  int64_t endCounter = 0;
  int64_t counterFrequency = 0;
};

ProcessResult runProcess(const ProcessRun& run);

// Quotes one argument the way the runtime library's argument parser reads it
// back (backslashes doubled before quotes, the whole in quotes when needed).
std::wstring quoteArgument(const std::wstring& argument);
