// Fifty launches of one executable at the same time: each extracts to a
// directory of its own, ends with its own child's exit code, and removes its
// directory afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "tests/harness/launcher_fixture.h"
#include "tests/harness/process_runner.h"
#include "tests/harness/scratch.h"

namespace {

constexpr int kLaunches = 50;

TEST(ConcurrentLaunches, FiftyAtOnceGetDistinctDirectoriesTheirOwnCodesAndCleanUp) {
  std::wstring scratch = makeScratchDirectory(L"concurrent");
  std::wstring temp = scratch + L"\\temp";
  CreateDirectoryW(temp.c_str(), nullptr);
  std::wstring exe = scratch + L"\\launcher.exe";
  std::string resource = payloadFor({{L"hold_child.exe", readFileBytes(binaryDirectory() + L"\\hold_child.exe")},
                                     {L"data\\payload.bin", std::string(100000, 'd')}});
  ASSERT_TRUE(writeExecutableWithResource(stubPath(), exe, &resource));
  std::wstring goFile = scratch + L"\\go";

  // One environment block for all: TMP and TEMP at the private directory.
  std::wstring environment;
  for (const wchar_t* p = GetEnvironmentStringsW(); *p != 0; p += wcslen(p) + 1) {
    std::wstring entry = p;
    if (_wcsnicmp(p, L"TMP=", 4) != 0 && _wcsnicmp(p, L"TEMP=", 5) != 0) environment += entry + L'\0';
  }
  environment += L"TMP=" + temp + L'\0' + L"TEMP=" + temp + L'\0' + L'\0';

  std::vector<PROCESS_INFORMATION> processes(kLaunches);
  for (int i = 0; i < kLaunches; ++i) {
    std::wstring commandLine = L"launcher.exe " + quoteArgument(goFile) + L" " + std::to_wstring(1000 + i);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        environment.data(), nullptr, &startup, &processes[i])) {
      DWORD error = GetLastError();
      // Let the launches already started end before the test does.
      writeFileBytes(goFile, "go");
      for (int j = 0; j < i; ++j) {
        WaitForSingleObject(processes[j].hProcess, 180000);
        CloseHandle(processes[j].hProcess);
      }
      removeTree(scratch);
      FAIL() << "launch " << i << " could not be started: error " << error;
    }
    CloseHandle(processes[i].hThread);
  }

  // Every launcher's child holds until the go file exists: then all fifty
  // target directories are on disk at once.
  std::set<std::wstring> directories;
  for (int waited = 0; waited < 120000; waited += 100) {
    directories.clear();
    for (const std::wstring& entry : listTree(temp)) {
      size_t slash = entry.find(L'\\');
      if (entry.size() > slash + 1 && entry.compare(slash + 1, std::wstring::npos, L"hold_child.exe") == 0) {
        directories.insert(entry.substr(0, slash));
      }
    }
    if (directories.size() == kLaunches) break;
    Sleep(100);
  }
  EXPECT_EQ(directories.size(), static_cast<size_t>(kLaunches));
  // Each directory is named after its own launcher's process id.
  for (int i = 0; i < kLaunches; ++i) {
    std::wstring prefix = L"onefile_" + std::to_wstring(processes[i].dwProcessId) + L"_";
    bool found = false;
    for (const std::wstring& directory : directories) found |= directory.rfind(prefix, 0) == 0;
    EXPECT_TRUE(found) << "no directory of launch " << i;
  }
  ASSERT_TRUE(writeFileBytes(goFile, "go"));

  for (int i = 0; i < kLaunches; ++i) {
    EXPECT_EQ(WaitForSingleObject(processes[i].hProcess, 180000), WAIT_OBJECT_0) << "launch " << i;
    DWORD code = 0;
    GetExitCodeProcess(processes[i].hProcess, &code);
    EXPECT_EQ(code, static_cast<DWORD>(1000 + i)) << "launch " << i;
    CloseHandle(processes[i].hProcess);
  }
  EXPECT_EQ(listTree(temp), std::vector<std::wstring>{}) << "every target directory is gone";
  removeTree(scratch);
}

}  // namespace
