// driver.exe: starts a program exactly as a test describes it and reports
// what a caller sees, for tests and benchmarks that run on the Linux side
// (whose own exit statuses hold only 8 bits).
//
// usage: driver.exe [options] PROGRAM COMMAND_LINE
//   PROGRAM                the executable (lpApplicationName); a Unix path
//                          (/...) is taken as Wine's Z: drive
//   COMMAND_LINE           the raw command line, passed unchanged
//   --command-line-file F  read the raw command line from F (UTF-8) instead;
//                          then COMMAND_LINE is left out
//   --cwd DIR              working directory of the program
//   --set NAME=VALUE       set a variable in its environment (repeatable)
//   --unset NAME           remove one (repeatable)
//   --no-std-handles       start it with null standard handles
//   --stdout F, --stderr F write what it wrote there, byte for byte
//   --ctrl-event TYPE      send GenerateConsoleCtrlEvent(TYPE, 0) ...
//   --ctrl-delay-ms MS     ... this long after the start (default 1000)
//   --timeout-ms MS        end it after this long (default 180000)
//   --kill-at-mark K       end it (TerminateProcess) once it has set start
//                          mark K (a test-only launcher: start_marks.h) ...
//   --kill-delay-ms MS     ... and this long has passed since (default 0);
//                          then add the line "survivors N": how many of its
//                          children still ran 10 s later (they are ended)
//   --peak-working-set     measure its peak working set
//   --result F             write the result there instead of standard output
//   --measure              add the lines "start-qpc N" and "end-qpc N" (the
//                          QueryPerformanceCounter values just before
//                          CreateProcessW and at the end of the wait) and
//                          "qpc-frequency N"
//   --memory               like --peak-working-set, and add "peak-pagefile N"
//                          (the largest PeakPagefileUsage read); the sampling
//                          costs the program time: not for timing runs
// The result is three lines: "exit-code N" (N the full 32-bit code, in
// decimal), "pid N" and "elapsed-ms X"; with --peak-working-set a fourth,
// "peak-working-set N" (bytes), when the system reports one. Exit status 0 when the program ran,
// 125 when it could not be started (with "start-error N"), 126 on a timeout,
// 124 for bad usage.
//
// Console control events need a console. Wine gives one to a program that
// runs in a pseudo-terminal, so the Linux side runs this driver inside
// `script -qec "wine64 driver.exe ..." /dev/null` for such tests.
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include <string>

#include "tests/harness/process_runner.h"
#include "tests/harness/scratch.h"
#include "tests/harness/start_marks.h"

namespace {

std::wstring windowsPath(const std::wstring& path) {
  if (path.empty() || path[0] != L'/') return path;
  std::wstring converted = L"Z:" + path;
  for (auto& c : converted) {
    if (c == L'/') c = L'\\';
  }
  return converted;
}

int usage(const char* problem) {
  fprintf(stderr, "driver: %s\nusage: driver.exe [options] PROGRAM COMMAND_LINE\n", problem);
  return 124;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  ProcessRun run;
  std::wstring resultFile, stdoutFile, stderrFile, commandLineFile;
  std::vector<std::wstring> positional;
  bool measure = false, memory = false;
  int killMark = -1;
  uint32_t killDelayMs = 0;
  run.ctrlEventDelayMs = 1000;
  for (int i = 1; i < argc; ++i) {
    std::wstring option = argv[i];
    auto value = [&]() -> std::wstring { return i + 1 < argc ? argv[++i] : L""; };
    if (option == L"--cwd") run.workingDirectory = windowsPath(value());
    else if (option == L"--set") {
      std::wstring pair = value();
      size_t equals = pair.find(L'=');
      if (equals == std::wstring::npos) return usage("--set takes NAME=VALUE");
      run.setEnvironment.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
    } else if (option == L"--unset") run.removeEnvironment.push_back(value());
    else if (option == L"--no-std-handles") run.connectStandardStreams = false;
    else if (option == L"--stdout") stdoutFile = windowsPath(value());
    else if (option == L"--stderr") stderrFile = windowsPath(value());
    else if (option == L"--result") resultFile = windowsPath(value());
    else if (option == L"--command-line-file") commandLineFile = windowsPath(value());
    else if (option == L"--ctrl-event") run.ctrlEventType = _wtoi(value().c_str());
    else if (option == L"--ctrl-delay-ms") run.ctrlEventDelayMs = _wtoi(value().c_str());
    else if (option == L"--timeout-ms") run.timeoutMs = _wtoi(value().c_str());
    else if (option == L"--kill-at-mark") killMark = _wtoi(value().c_str());
    else if (option == L"--kill-delay-ms") killDelayMs = _wtoi(value().c_str());
    else if (option == L"--peak-working-set") run.samplePeakWorkingSet = true;
    else if (option == L"--measure") measure = true;
    else if (option == L"--memory") run.samplePeakWorkingSet = memory = true;
    else if (option.rfind(L"--", 0) == 0) return usage("unknown option");
    else positional.push_back(option);
  }
  size_t wanted = commandLineFile.empty() ? 2 : 1;
  if (positional.size() != wanted) return usage("wrong number of arguments");
  run.application = windowsPath(positional[0]);
  run.commandLine = commandLineFile.empty() ? positional[1] : widen(readFileBytes(commandLineFile));

  uint32_t launcher = 0;
  ULONGLONG reached = 0;
  if (killMark >= 0) {
    run.onStart = [&](uint32_t id) { launcher = id; };
    run.terminateWhen = [&] {
      if (reached == 0 && startMarkReached(launcher, killMark)) reached = GetTickCount64();
      return reached != 0 && GetTickCount64() >= reached + killDelayMs;
    };
  }
  ProcessResult result = runProcess(run);
  if (!stdoutFile.empty()) writeFileBytes(stdoutFile, result.standardOutput);
  if (!stderrFile.empty()) writeFileBytes(stderrFile, result.standardError);
  char text[512];
  if (!result.started) {
    snprintf(text, sizeof text, "start-error %u\n", static_cast<unsigned>(result.startError));
  } else {
    snprintf(text, sizeof text, "exit-code %u\npid %u\nelapsed-ms %.3f\n",
             static_cast<unsigned>(result.exitCode), static_cast<unsigned>(result.processId),
             result.elapsedMs);
    if (result.peakWorkingSetBytes != 0) {
      size_t used = strlen(text);
      snprintf(text + used, sizeof text - used, "peak-working-set %llu\n",
               static_cast<unsigned long long>(result.peakWorkingSetBytes));
    }
    if (memory) {
      size_t used = strlen(text);
      snprintf(text + used, sizeof text - used, "peak-pagefile %llu\n",
               static_cast<unsigned long long>(result.peakPagefileBytes));
    }
    if (killMark >= 0) {
      size_t used = strlen(text);
      snprintf(text + used, sizeof text - used, "killed %d\nsurvivors %u\n", result.triggered ? 1 : 0,
               static_cast<unsigned>(result.triggered ? endSurvivingChildren(result.processId, 10000).size() : 0));
    }
    if (measure) {
      size_t used = strlen(text);
      snprintf(text + used, sizeof text - used,
               "start-qpc %lld\nend-qpc %lld\nqpc-frequency %lld\n",
               static_cast<long long>(result.startCounter),
               static_cast<long long>(result.endCounter),
               static_cast<long long>(result.counterFrequency));
    }
  }
  if (resultFile.empty()) fputs(text, stdout);
  else writeFileBytes(resultFile, text);
  if (!result.started) return 125;
  return result.timedOut ? 126 : 0;
}
