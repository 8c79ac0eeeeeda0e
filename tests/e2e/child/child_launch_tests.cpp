// The child as a caller of the launcher sees it: command line, directory,
// environment, exit codes, failed starts, and the target directory after
// the end.
#include <stdio.h>

#include <thread>

#include "tests/e2e/child/child_e2e_fixture.h"
#include "tests/harness/start_marks.h"
#include "tests/harness/unix_links.h"

namespace {

using Launch = ChildLaunch;

TEST_F(Launch, TheChildGetsTheLaunchersCommandLineCharacterForCharacter) {
  std::wstring exe = launcherWith(probeEntries());
  std::vector<std::wstring> commandLines = {
      L"launcher.exe",
      L"launcher",
      L"launcher.exe  two   spaces\tand\ttabs  ",
      L"\"" + exe + L"\" \"\" \"two words\" \"\"",
      L"..\\relative\\Launcher.EXE \"say \\\"hi\\\"\" back\\\\slashes\\\\ \"\"",
      L"launcher.exe caf\u00e9 \u4e2d\u6587 \U0001F600",
  };
  for (const auto& commandLine : commandLines) {
    ProcessResult result = runProcess(runOf(exe, commandLine));
    ASSERT_TRUE(result.started) << "start error " << result.startError;
    EXPECT_EQ(result.exitCode, 0u) << narrow(commandLine);
    EXPECT_EQ(widen(report().value("command-line")), commandLine);
    EXPECT_TRUE(listTree(temp_).empty()) << narrow(commandLine);
  }
}

TEST_F(Launch, TheChildRunsInTheLaunchersDirectoryNotTheTarget) {
  std::wstring exe = launcherWith(probeEntries());
  std::wstring directory = scratch_ + L"\\a caller's dir";
  CreateDirectoryW(directory.c_str(), nullptr);
  ProcessRun run = runOf(exe, L"launcher.exe");
  run.workingDirectory = directory;
  ProcessResult result = runProcess(run);
  ASSERT_TRUE(result.started) << "start error " << result.startError;
  EXPECT_EQ(widen(report().value("cwd")), directory);
  EXPECT_NE(targetOf(report()), directory);
}

TEST_F(Launch, ParentAndBinaryNameThisLauncherAndReplaceEarlierValues) {
  std::wstring exe = launcherWith(probeEntries());
  for (bool inherited : {false, true}) {
    ProcessRun run = runOf(exe, L"launcher.exe");
    if (inherited) {
      set(run, L"KESTAV_ONEFILE_PARENT", L"0012 not a pid");
      set(run, L"KESTAV_ONEFILE_BINARY", L"C:\\elsewhere\\outer.exe");
    }
    ProcessResult result = runProcess(run);
    ASSERT_TRUE(result.started) << "start error " << result.startError;
    ProbeReport found = report();
    EXPECT_EQ(found.value("parent"), std::to_string(result.processId)) << inherited;
    EXPECT_EQ(found.value("parent").find_first_not_of("0123456789"), std::string::npos);
    EXPECT_NE(found.value("parent")[0], '0');
    EXPECT_EQ(widen(found.value("binary")), exe) << inherited;
  }
}

TEST_F(Launch, EveryExitCodeComesBackExactly) {
  std::wstring exe = launcherWith(probeEntries());
  for (const auto& [text, code] : std::vector<std::pair<std::wstring, uint32_t>>{
           {L"0", 0u}, {L"1", 1u}, {L"2", 2u}, {L"3", 3u}, {L"0x7FFFFFFF", 0x7FFFFFFFu},
           {L"0x80000000", 0x80000000u}, {L"0xC0000005", 0xC0000005u},
           {L"0xFFFFFFFF", 0xFFFFFFFFu}}) {
    ProcessRun run = runOf(exe, L"launcher.exe");
    set(run, L"PROBE_EXIT_CODE", text);
    ProcessResult result = runProcess(run);
    ASSERT_TRUE(result.started) << "start error " << result.startError;
    EXPECT_EQ(result.exitCode, code) << narrow(text);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "");
  }
}

TEST_F(Launch, TheChildWritesToTheCallersStreams) {
  std::wstring exe = launcherWith(probeEntries());
  ProcessRun run = runOf(exe, L"launcher.exe");
  set(run, L"PROBE_STDOUT", L"to the caller's output");
  set(run, L"PROBE_STDERR", L"to the caller's error");
  ProcessResult result = runProcess(run);
  EXPECT_EQ(result.standardOutput, "to the caller's output");
  EXPECT_EQ(result.standardError, "to the caller's error");
}

TEST_F(Launch, AfterANormalEndTheTargetIsGoneAndItsNeighboursStay) {
  writeFileBytes(temp_ + L"\\neighbour.txt", "keep me");
  CreateDirectoryW((temp_ + L"\\onefile_other").c_str(), nullptr);
  writeFileBytes(temp_ + L"\\onefile_other\\x", "keep me too");
  std::wstring exe = launcherWith(probeEntries());
  LARGE_INTEGER before;
  QueryPerformanceCounter(&before);
  ProcessResult result = runProcess(runOf(exe, L"launcher.exe"));
  ASSERT_TRUE(result.started) << "start error " << result.startError;
  std::wstring target = targetOf(report());
  // For the record, not a check: from just before the launcher's start to
  // the probe's first instruction, on the system-wide performance counter.
  double toChildMs = (std::stod(report().value("start-qpc")) - static_cast<double>(before.QuadPart)) *
                     1000.0 / std::stod(report().value("qpc-frequency"));
  printf("launcher start to child start: %.1f ms; whole run: %.1f ms\n", toChildMs,
         result.elapsedMs);
  EXPECT_EQ(target.rfind(temp_ + L"\\onefile_" + std::to_wstring(result.processId) + L"_", 0), 0u)
      << narrow(target);
  EXPECT_FALSE(pathExists(target));
  EXPECT_EQ(listTree(temp_),
            (std::vector<std::wstring>{L"neighbour.txt", L"onefile_other\\", L"onefile_other\\x"}));
}

// "Error, couldn't launch child ([Error N] <the system's text>)" and a line
// break, in text mode: the system's own line break comes out as CR CR LF.
std::string launchFailure(uint32_t code) {
  char* text = nullptr;
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                     FORMAT_MESSAGE_FROM_SYSTEM,
                 nullptr, code, 0x409, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = text ? text : "(null)";
  std::string crlf;
  for (char c : message) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return "Error, couldn't launch child ([Error " + std::to_string(static_cast<int32_t>(code)) +
         "] " + crlf + ")\r\n";
}

uint32_t reportedCode(const std::string& standardError) {
  const std::string prefix = "Error, couldn't launch child ([Error ";
  if (standardError.rfind(prefix, 0) != 0) return 0;
  return static_cast<uint32_t>(strtol(standardError.c_str() + prefix.size(), nullptr, 10));
}

TEST_F(Launch, APayloadWithoutEntriesCannotStartAChild) {
  std::wstring exe = launcherWith({});
  ProcessResult result = runProcess(runOf(exe, L"launcher.exe"));
  ASSERT_TRUE(result.started) << "start error " << result.startError;
  EXPECT_EQ(result.exitCode, 2u);
  uint32_t code = reportedCode(result.standardError);
  EXPECT_NE(code, 0u) << result.standardError;
  EXPECT_EQ(result.standardError, launchFailure(code));
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_TRUE(listTree(temp_).empty());
}

TEST_F(Launch, AFirstEntryThatIsNoProgramFailsAndEveryFileStays) {
  std::wstring exe = launcherWith({{L"readme.txt", "not a program"},
                                   {L"lib\\data.bin", std::string(5000, 'd')},
                                   {L"app.exe", readFileBytes(probePath())}});
  ProcessResult result = runProcess(runOf(exe, L"launcher.exe"));
  ASSERT_TRUE(result.started) << "start error " << result.startError;
  EXPECT_EQ(result.exitCode, 2u);
  uint32_t code = reportedCode(result.standardError);
  EXPECT_NE(code, 0u) << result.standardError;
  EXPECT_EQ(result.standardError, launchFailure(code));
  std::wstring target = L"onefile_" + std::to_wstring(result.processId) + L"_";
  std::vector<std::wstring> tree = listTree(temp_);
  ASSERT_EQ(tree.size(), 5u);
  EXPECT_EQ(tree[0].rfind(target, 0), 0u) << narrow(tree[0]);
  std::wstring root = tree[0];
  EXPECT_EQ(tree, (std::vector<std::wstring>{root, root + L"app.exe", root + L"lib\\",
                                             root + L"lib\\data.bin", root + L"readme.txt"}));
  EXPECT_FALSE(report().has("pid")) << "no child ran";
}

// Another process holds a file of the target directory open without delete
// sharing: every attempt fails, the clean-up gives up silently after its 21
// attempts and 20 pauses, and the exit status is still the child's.
TEST_F(Launch, AFileHeldOpenKeepsTheDirectoryAndTheChildsStatus) {
  std::wstring exe = launcherWith(probeEntries());
  ProcessRun run = runOf(exe, L"launcher.exe");
  set(run, L"PROBE_EXIT_CODE", L"5");
  set(run, L"PROBE_HELPER", probePath());
  set(run, L"PROBE_HOLD_FILE", L"lib\\data.bin");
  set(run, L"PROBE_HOLD_MS", L"3500");
  ProcessResult result = runProcess(run);
  ASSERT_TRUE(result.started) << "start error " << result.startError;
  EXPECT_EQ(result.exitCode, 5u);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.standardError, "");
  ProbeReport found = report();
  ASSERT_TRUE(found.has("holding")) << found.value("hold-error");
  std::wstring target = targetOf(found);
  EXPECT_TRUE(isDirectory(target));
  EXPECT_TRUE(pathExists(target + L"\\lib\\data.bin"));
  // Not a speed figure: the 20 pauses of 100 ms must all have been made.
  EXPECT_GE(result.elapsedMs, 2000.0);
  printf("launcher with a held file: %.0f ms\n", result.elapsedMs);
}

// A link inside the target directory to a directory outside it, made while
// the child runs (only the child itself, or another program of the same
// user, could make one there): the clean-up never deletes what it leads
// to. The link is a Unix symbolic link made from the Linux side, since
// Wine's CreateSymbolicLinkW makes nothing; Wine lists it as a directory
// reparse point. On Windows the clean-up deletes such a link through a
// handle on the link itself, and then the directory; under Wine every
// handle opened at the link's name reaches its destination, so the link
// stays, with the directories above it, and everything else goes.
TEST_F(Launch, ALinkInsideTheTargetDoesNotTakeItsDestinationAlong) {
  std::wstring precious = scratch_ + L"\\precious";
  CreateDirectoryW(precious.c_str(), nullptr);
  ASSERT_TRUE(writeFileBytes(precious + L"\\keep.txt", "keep"));
  std::wstring exe = launcherWith(probeEntries());
  ProcessRun run = runOf(exe, L"launcher.exe");
  set(run, L"PROBE_SLEEP_MS", L"1500");
  std::wstring link;
  bool linked = false;
  std::thread linker([&] {
    for (int i = 0; i < 300 && !report().has("start-qpc"); ++i) Sleep(10);
    link = targetOf(report()) + L"\\lib\\link";
    linked = makeUnixSymbolicLink(precious, link) && pathExists(link + L"\\keep.txt");
  });
  ProcessResult result = runProcess(run);
  linker.join();
  ASSERT_TRUE(linked) << "no link at " << narrow(link);
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(listTree(precious), std::vector<std::wstring>{L"keep.txt"});
  std::wstring target = targetOf(report());
  bool underWine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  if (underWine) {
    EXPECT_EQ(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT,
              static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT));
    EXPECT_FALSE(pathExists(target + L"\\app.exe")) << "the walk goes on past the link";
    EXPECT_FALSE(pathExists(target + L"\\lib\\data.bin"));
  } else {
    EXPECT_FALSE(pathExists(target));
  }
  removeUnixLink(link);
  removeTree(target);
}

// Links to files outside the target directory, made while the child runs,
// at the top of the target and deep inside it, alone and beside a link to
// a directory: the clean-up removes each file link itself, never the file
// it leads to. Under Wine the links are Unix symbolic links made from the
// Linux side, which Wine lists as plain files, and whose destination
// Wine's DeleteFileW, and so the shell's delete, would delete.
TEST_F(Launch, FileLinksInsideTheTargetLeaveTheirDestinationsAlone) {
  std::wstring outside = scratch_ + L"\\outside";
  CreateDirectoryW(outside.c_str(), nullptr);
  const std::string kept = std::string("keep me\r\n\0byte for byte", 22) + std::string(3000, 'k');
  ASSERT_TRUE(writeFileBytes(outside + L"\\precious.txt", kept));
  ASSERT_TRUE(writeFileBytes(outside + L"\\other.bin", "other"));
  std::wstring exe = launcherWith(probeEntries());
  for (bool withDirectoryLink : {false, true}) {
    DeleteFileW(reportPath_.c_str());
    ProcessRun run = runOf(exe, L"launcher.exe");
    set(run, L"PROBE_SLEEP_MS", L"1500");
    std::vector<std::wstring> links;
    bool linked = true;
    std::thread linker([&] {
      for (int i = 0; i < 300 && !report().has("start-qpc"); ++i) Sleep(10);
      std::wstring target = targetOf(report());
      links = {target + L"\\top-link.txt", target + L"\\lib\\deep\\deep-link.bin"};
      linked = makeUnixSymbolicLink(outside + L"\\precious.txt", links[0]) &&
               makeUnixSymbolicLink(outside + L"\\other.bin", links[1]);
      if (withDirectoryLink) {
        links.push_back(target + L"\\lib\\dir-link");
        linked = linked && makeUnixSymbolicLink(outside, links.back());
      }
      linked = linked && readFileBytes(links[0]) == kept;
    });
    ProcessResult result = runProcess(run);
    linker.join();
    ASSERT_TRUE(linked) << "no links in the target";
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(readFileBytes(outside + L"\\precious.txt"), kept) << withDirectoryLink;
    EXPECT_EQ(readFileBytes(outside + L"\\other.bin"), "other") << withDirectoryLink;
    EXPECT_EQ(listTree(outside), (std::vector<std::wstring>{L"other.bin", L"precious.txt"}));
    std::wstring target = targetOf(report());
    bool underWine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    if (!withDirectoryLink || !underWine) {
      EXPECT_FALSE(pathExists(target)) << "the target is deleted once its links are out";
    }
    for (const auto& link : links) removeUnixLink(link);
    removeTree(target);
  }
}

// The launcher ended from outside (a task manager, a time-out, a service
// manager) while its child sleeps: the child's job closes with the
// launcher's last handle and the child ends with it. The probe's watcher,
// a process that the child started, is not in the job and outlives it.
TEST_F(Launch, WhenTheLauncherIsEndedFromOutsideItsChildEndsToo) {
  // The shipped stub, which creates the child inside its job, and the
  // test-only build that starts it as a system without the job list does
  // (the launcher joins the job first): in both, what the child starts
  // breaks away from the job.
  for (const std::wstring& stub : {stubPath(), binaryDirectory() + L"\\kestav-launcher-marks-nested.exe"}) {
    DeleteFileW(reportPath_.c_str());
    std::string resource = payloadFor(probeEntries());
    std::wstring exe = scratch_ + L"\\ended.exe";
    ASSERT_TRUE(writeExecutableWithResource(stub, exe, &resource));
    ProcessRun run = runOf(exe, L"launcher.exe");
    // No pipes: a child left running would hold them open, and the runner
    // would wait for it.
    run.connectStandardStreams = false;
    set(run, L"PROBE_SLEEP_MS", L"600000");
    set(run, L"PROBE_HELPER", probePath());
    set(run, L"PROBE_WATCH", L"1");
    // The child, held from the moment it runs and its watcher is started.
    HANDLE child = nullptr;
    run.terminateWhen = [&] {
      ProbeReport found = report();
      if (!found.has("watching")) return false;
      child = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                          static_cast<DWORD>(std::stoul(found.value("pid"))));
      return true;
    };
    ProcessResult result = runProcess(run);
    ASSERT_TRUE(result.started) << "start error " << result.startError;
    ASSERT_TRUE(result.triggered) << "the child never ran";
    EXPECT_EQ(result.exitCode, kTerminatedByRunner);
    ASSERT_NE(child, nullptr) << "error " << GetLastError();
    // Not a speed figure: a child still asleep after this long was left behind.
    bool ended = WaitForSingleObject(child, 20000) == WAIT_OBJECT_0;
    EXPECT_TRUE(ended) << "the child outlived the launcher";
    if (!ended) TerminateProcess(child, 0xDEAD);
    DWORD code = 0;
    GetExitCodeProcess(child, &code);
    CloseHandle(child);
    ProbeReport found = reportWith("observed-exit-code");
    EXPECT_FALSE(found.has("exit")) << "the child ended by itself";
    EXPECT_EQ(found.value("observed-exit-code"), std::to_string(code))
        << "the child's watcher ended with the job";
    // Nothing deletes the target directory: every extracted file stays.
    std::wstring target = targetOf(found);
    EXPECT_EQ(listTree(target), (std::vector<std::wstring>{L"app.exe", L"lib\\", L"lib\\data.bin",
                                                           L"lib\\deep\\", L"lib\\deep\\notes.txt"}));
    printf("launcher ended from outside: child ended with 0x%08lX, %s left on disk\n", code,
           narrow(target).c_str());
  }
}

// The system's own version, from ntdll (GetVersionExW answers by the
// caller's manifest): "10.0" in a Windows 10 prefix, "6.1" in Windows 7's.
std::string systemVersion() {
  struct VersionRecord {
    ULONG size, major, minor, build, platform;
    WCHAR servicePack[128];
  } version = {sizeof(VersionRecord), 0, 0, 0, 0, {}};
  using RtlGetVersionCall = LONG(WINAPI*)(VersionRecord*);
  auto call = reinterpret_cast<RtlGetVersionCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  if (call == nullptr || call(&version) != 0) return "unknown";
  return std::to_string(version.major) + "." + std::to_string(version.minor);
}

// 1 in a job, 0 in none, -(error) where the system could not tell.
int inSomeJob(HANDLE process) {
  BOOL inJob = FALSE;
  if (!IsProcessInJob(process, nullptr, &inJob)) return -static_cast<int>(GetLastError());
  return inJob ? 1 : 0;
}

// From Windows 10 on the child is created inside its job (the job-list
// attribute) and the launcher itself stays outside it; before, the
// launcher joins the job to have the child born in it. Where the harness
// names the version that its prefix was made for (a Windows 10 prefix),
// the system must report it, so that this is the path taken there.
TEST_F(Launch, FromWindows10OnTheChildIsCreatedInsideItsJobAndTheLauncherStaysOutside) {
  std::string version = systemVersion();
  const char* expected = getenv("KESTAV_EXPECT_WINDOWS_VERSION");
  if (expected != nullptr) ASSERT_EQ(version, expected) << "the prefix does not report the version it was made for";
  bool jobList = std::stoi(version) >= 10;
  // The shipped stub, then the test-only build that starts the child as a
  // system without the job list does, which the launcher joins.
  for (const std::wstring& stub : {stubPath(), binaryDirectory() + L"\\kestav-launcher-marks-nested.exe"}) {
    bool shipped = stub == stubPath();
    DeleteFileW(reportPath_.c_str());
    std::string resource = payloadFor(probeEntries());
    std::wstring exe = scratch_ + L"\\in-job.exe";
    ASSERT_TRUE(writeExecutableWithResource(stub, exe, &resource));
    ProcessRun run = runOf(exe, L"launcher.exe");
    run.connectStandardStreams = false;
    set(run, L"PROBE_SLEEP_MS", L"600000");
    uint32_t launcher = 0;
    run.onStart = [&](uint32_t id) { launcher = id; };
    int childInJob = -1, launcherInJob = -1;
    run.terminateWhen = [&] {
      ProbeReport found = report();
      if (!found.has("start-filetime")) return false;  // written after the pid, before the sleep
      HANDLE child = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE,
                                 static_cast<DWORD>(std::stoul(found.value("pid"))));
      HANDLE self = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, launcher);
      if (child != nullptr) childInJob = inSomeJob(child);
      if (self != nullptr) launcherInJob = inSomeJob(self);
      if (child != nullptr) CloseHandle(child);
      if (self != nullptr) CloseHandle(self);
      return true;
    };
    ProcessResult result = runProcess(run);
    ASSERT_TRUE(result.triggered) << "the child never ran";
    std::string where = std::string(shipped ? "the shipped stub" : "the nested build") + " on " + version;
    EXPECT_EQ(childInJob, 1) << where << ": the child is not in a job";
    // Before Windows 10 the shipped stub may still find the attribute (Wine
    // has it whatever version it reports): only the nested build is sure there.
    if (!shipped) EXPECT_EQ(launcherInJob, 1) << where << ": the launcher did not join the job";
    if (shipped && jobList) EXPECT_EQ(launcherInJob, 0) << where << ": the launcher joined the job";
    endSurvivingChildren(result.processId, 10000);
    printf("%s: child in a job, launcher %s\n", where.c_str(), launcherInJob == 1 ? "in it" : "outside it");
  }
}

}  // namespace
