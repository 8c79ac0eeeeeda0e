// Real launcher executables whose payload's first entry is probe.exe, run
// with TMP and TEMP pointed at a private directory, and what they leave.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/harness/launcher_fixture.h"
#include "tests/harness/process_runner.h"
#include "tests/harness/scratch.h"
#include "tests/probe/probe_report.h"

class ChildLaunch : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = makeScratchDirectory(L"child-e2e");
    temp_ = scratch_ + L"\\temp";
    CreateDirectoryW(temp_.c_str(), nullptr);
    reportPath_ = scratch_ + L"\\report.txt";
  }
  void TearDown() override {
    // A helper that holds a file may still be running for a moment.
    for (int i = 0; i < 100 && !removeTree(scratch_); ++i) Sleep(100);
  }

  // The probe as the first entry, then two more files in subdirectories.
  static std::vector<PayloadEntry> probeEntries() {
    return {{L"app.exe", readFileBytes(probePath())},
            {L"lib\\data.bin", std::string(5000, 'd')},
            {L"lib\\deep\\notes.txt", "notes"}};
  }

  // A copy of the stub carrying a payload with `entries`, in the scratch
  // directory under `name`.
  std::wstring launcherWith(const std::vector<PayloadEntry>& entries,
                            const std::wstring& name = L"launcher.exe") {
    return launcherWithResource(payloadFor(entries), name);
  }

  // A copy of the stub carrying `resource` as its payload, as it is.
  std::wstring launcherWithResource(const std::string& resource,
                                    const std::wstring& name = L"launcher.exe") {
    std::wstring exe = scratch_ + L"\\" + name;
    EXPECT_TRUE(writeExecutableWithResource(stubPath(), exe, &resource));
    return exe;
  }

  // A run of `exe` with the private TMP/TEMP, the probe's report path and
  // neither launcher variable inherited from the test.
  ProcessRun runOf(const std::wstring& exe, const std::wstring& commandLine) const {
    ProcessRun run;
    run.application = exe;
    run.commandLine = commandLine;
    run.setEnvironment = {{L"TMP", temp_}, {L"TEMP", temp_}, {L"PROBE_REPORT", reportPath_}};
    run.removeEnvironment = {L"KESTAV_ONEFILE_PARENT", L"KESTAV_ONEFILE_BINARY",
                             L"PROBE_EXIT_CODE", L"PROBE_SLEEP_MS"};
    return run;
  }

  void set(ProcessRun& run, const std::wstring& name, const std::wstring& value) const {
    run.setEnvironment.emplace_back(name, value);
  }

  ProbeReport report() const { return readProbeReport(reportPath_); }

  // Waits up to 20 s for the report to hold `key` (written by a helper
  // after the launcher has ended).
  ProbeReport reportWith(const std::string& key) const {
    for (int i = 0; i < 400; ++i) {
      ProbeReport found = report();
      if (found.has(key)) return found;
      Sleep(50);
    }
    return report();
  }

  // The directory the probe ran from: the target directory.
  std::wstring targetOf(const ProbeReport& found) const {
    std::wstring module = widen(found.value("module"));
    return module.substr(0, module.find_last_of(L'\\'));
  }

  std::wstring scratch_, temp_, reportPath_;
};
