// A DLL planted beside the launcher, under the name of one that the
// launcher's shell calls load, is never loaded into the launcher. Wine is
// told to prefer a native DLL of those names over its own ("n,b", through
// KESTAV_WINE_DLL_OVERRIDES in CMakeLists.txt: Wine reads its overrides from
// the Unix environment, not from a process's environment block), as Windows
// takes the first DLL that its search finds.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/e2e/child/child_e2e_fixture.h"

namespace {

class DllPlanting : public ChildLaunch {};

// ole32 is what the shell loads on the launcher's first SHGetFolderPathW
// ({HOME}, for the remembered directories), with combase and rpcrt4, its
// own imports, along.
TEST_F(DllPlanting, APlantedDllBesideTheLauncherIsNotLoaded) {
  std::wstring exe = launcherWith(probeEntries());
  std::wstring planted = binaryDirectory() + L"\\planted_dll.dll";
  std::wstring callersDirectory = scratch_ + L"\\caller";
  CreateDirectoryW(callersDirectory.c_str(), nullptr);
  for (const wchar_t* name : {L"ole32", L"combase", L"rpcrt4", L"version", L"shcore"}) {
    std::wstring beside = scratch_ + L"\\" + name + L".dll";
    ASSERT_TRUE(CopyFileW(planted.c_str(), beside.c_str(), FALSE)) << narrow(name);
    ProcessRun run = runOf(exe, L"launcher.exe");
    // The child runs in the caller's directory, which holds no DLL: a
    // marker can only come from the launcher's own search.
    run.workingDirectory = callersDirectory;
    set(run, L"PROBE_EXIT_CODE", L"7");
    ProcessResult result = runProcess(run);
    ASSERT_TRUE(result.started) << "start error " << result.startError;
    EXPECT_FALSE(pathExists(beside + L".ran")) << narrow(name) << " was loaded from beside the launcher";
    EXPECT_EQ(result.exitCode, 7u) << narrow(name);
    EXPECT_EQ(result.standardError, "") << narrow(name);
    EXPECT_TRUE(listTree(temp_).empty()) << narrow(name);
    DeleteFileW((beside + L".ran").c_str());
    DeleteFileW(beside.c_str());
  }
}

// The planted DLL and the override do load it where a program searches its
// own folder: the probe, started directly from the folder that holds it.
// Without this the test above could pass because the override is ignored.
TEST_F(DllPlanting, ThePlantedDllIsLoadedByAProgramThatSearchesItsOwnFolder) {
  std::wstring planted = binaryDirectory() + L"\\planted_dll.dll";
  std::wstring program = scratch_ + L"\\probe.exe";
  std::wstring beside = scratch_ + L"\\ole32.dll";
  ASSERT_TRUE(CopyFileW(probePath().c_str(), program.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(planted.c_str(), beside.c_str(), FALSE));
  ProcessRun run = runOf(program, L"probe.exe");
  set(run, L"PROBE_LOAD_DLL", L"ole32.dll");
  ProcessResult result = runProcess(run);
  ASSERT_TRUE(result.started) << "start error " << result.startError;
  EXPECT_TRUE(pathExists(beside + L".ran")) << "loaded-dll=" << report().value("loaded-dll")
                                            << " " << narrow(listTree(scratch_).front());
}

}  // namespace
