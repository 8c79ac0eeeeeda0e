// Path template expansion with the real platform adapters, in a probe
// process whose command line, environment and process id the test knows.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <string>

#include "tests/harness/launcher_fixture.h"
#include "tests/harness/process_runner.h"
#include "tests/harness/scratch.h"

namespace {

struct Probe {
  ProcessResult result;
  std::string output;  // after "true|" or "false|"
  bool ok = false;
};

Probe expandInProbe(const std::wstring& programToken, const std::wstring& templateText,
                    const std::wstring& capacity = L"",
                    const std::wstring& temp = L"") {
  ProcessRun run;
  run.application = binaryDirectory() + L"\\template_probe.exe";
  run.commandLine = programToken + L" " + quoteArgument(templateText) +
                    (capacity.empty() ? L"" : L" " + capacity);
  if (!temp.empty()) run.setEnvironment = {{L"TMP", temp}, {L"TEMP", temp}};
  Probe probe;
  probe.result = runProcess(run);
  const std::string& out = probe.result.standardOutput;
  probe.ok = out.rfind("true|", 0) == 0;
  probe.output = out.substr(out.find('|') + 1);
  return probe;
}

TEST(TemplatePlatform, ProgramIsTheTokenAsTheCallerWroteIt) {
  for (const auto& [token, program, base] :
       std::vector<std::tuple<std::wstring, std::string, std::string>>{
           {L"tools\\Setup.EXE", "tools\\Setup.EXE", "tools\\Setup"},
           {L"run", "run", "run"},
           {L"\"C:\\My Apps\\x.exe\"", "C:\\My Apps\\x.exe", "C:\\My Apps\\x"}}) {
    Probe probe = expandInProbe(token, L"{PROGRAM}|{PROGRAM_BASE}");
    EXPECT_TRUE(probe.ok) << narrow(token);
    EXPECT_EQ(probe.output, program + "|" + base);
  }
}

TEST(TemplatePlatform, TempPidAndTimeOfTheRunningProcess) {
  std::wstring temp = makeScratchDirectory(L"template");
  Probe probe = expandInProbe(L"probe", L"{TEMP}\\onefile_{PID}_{TIME}", L"", temp + L"\\");
  ASSERT_TRUE(probe.ok);
  std::string prefix = narrow(temp) + "\\onefile_" + std::to_string(probe.result.processId) + "_";
  ASSERT_EQ(probe.output.rfind(prefix, 0), 0u) << probe.output;
  std::string time = probe.output.substr(prefix.size());
  EXPECT_GE(time.size(), 17u);
  EXPECT_EQ(time.find_first_not_of("0123456789"), std::string::npos) << time;
  Probe again = expandInProbe(L"probe", L"{TIME}");
  EXPECT_NE(again.output, time) << "two expansions in different ticks";
  removeTree(temp);
}

TEST(TemplatePlatform, ShellFoldersWithoutTrailingBackslash) {
  wchar_t profile[MAX_PATH], local[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, profile), S_OK);
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, local), S_OK);
  Probe probe = expandInProbe(L"probe", L"{HOME}|{cache_dir}");
  ASSERT_TRUE(probe.ok);
  std::string expectedProfile = narrow(profile), expectedLocal = narrow(local);
  while (!expectedProfile.empty() && expectedProfile.back() == '\\') expectedProfile.pop_back();
  while (!expectedLocal.empty() && expectedLocal.back() == '\\') expectedLocal.pop_back();
  EXPECT_EQ(probe.output, expectedProfile + "|" + expectedLocal);
}

TEST(TemplatePlatform, LiteralFillingTheLastUnitFailsWhileAValueAborts) {
  Probe literal = expandInProbe(L"abcd", L"abcde", L"5");
  EXPECT_EQ(literal.result.exitCode, 0u);
  EXPECT_FALSE(literal.ok);
  EXPECT_EQ(literal.output, "abcd");
  Probe fits = expandInProbe(L"abcd", L"{PROGRAM}", L"5");
  EXPECT_TRUE(fits.ok);
  EXPECT_EQ(fits.output, "abcd");
  Probe value = expandInProbe(L"abcde", L"{PROGRAM}", L"5");
  EXPECT_EQ(value.result.exitCode, 3u) << "abort()";
  EXPECT_EQ(value.result.standardOutput, "");
}

}  // namespace
