// Faults that the launcher meets on the way: files that cannot be opened, a
// disk that fills up, an entry too large for 32 bits, and many launches of
// one executable at once. Each runs real launcher executables (or, where a
// target directory must exist beforehand, the launcher's own extraction code
// in extract_probe.exe) under Wine, on Wine's real file system.
#include <gtest/gtest.h>
#include <windows.h>
#include <zstd.h>

#include <iostream>
#include <string>
#include <vector>

#include "huge_content.h"
#include "tests/harness/launcher_fixture.h"
#include "tests/harness/process_runner.h"
#include "tests/harness/scratch.h"
#include "tests/harness/system_text.h"

namespace {

std::string environmentValue(const wchar_t* name) {
  wchar_t value[4096];
  DWORD length = GetEnvironmentVariableW(name, value, 4096);
  return length > 0 && length < 4096 ? narrow(value) : std::string();
}

// The system's text for `code` as the launcher's message quotes it: "(null)"
// where the system has none.
std::string quotedSystemText(DWORD code) {
  bool found = false;
  std::string text = systemText(code, &found);
  return found ? text : "(null)";
}

struct Launch {
  ProcessResult result;
  std::wstring temp;               // the launcher's TMP and TEMP
  std::wstring targetDirectory;    // the one directory it made there, if any
};

// Runs a copy of the stub with `entries` as its payload and its temporary
// directory at `temp` (a fresh scratch directory when empty).
Launch launch(const std::vector<PayloadEntry>& entries, std::wstring temp = L"",
              const std::wstring& arguments = L"") {
  Launch run;
  std::wstring scratch = makeScratchDirectory(L"faults");
  if (temp.empty()) {
    temp = scratch + L"\\temp";
    CreateDirectoryW(temp.c_str(), nullptr);
  }
  std::wstring exe = scratch + L"\\launcher.exe";
  std::string resource = payloadFor(entries);
  EXPECT_TRUE(writeExecutableWithResource(stubPath(), exe, &resource));
  ProcessRun process;
  process.application = exe;
  process.commandLine = L"launcher.exe" + arguments;
  process.setEnvironment = {{L"TMP", temp}, {L"TEMP", temp}};
  run.result = runProcess(process);
  EXPECT_TRUE(run.result.started) << "start error " << run.result.startError;
  run.temp = temp;
  for (const std::wstring& entry : listTree(temp)) {
    if (entry.rfind(L"onefile_", 0) == 0 && entry.find(L'\\') == entry.size() - 1) {
      run.targetDirectory = temp + L"\\" + entry.substr(0, entry.size() - 1);
    }
  }
  return run;
}

// ---- a file that cannot be opened -------------------------------------------

TEST(OpenFailure, ADirectoryInTheWayOfAnEntryIsReported) {
  Launch run = launch({{L"app.exe", "MZ"}, {L"data\\inner.txt", "inner"}, {L"data", "file over a directory"}});
  ASSERT_FALSE(run.targetDirectory.empty());
  EXPECT_EQ(run.result.standardError,
            inTextMode("Error, failed to open '" + narrow(run.targetDirectory) + "\\data' for writing.\n"));
  EXPECT_EQ(run.result.standardOutput, "");
  EXPECT_EQ(run.result.exitCode, 2u);
  // What was written before stays.
  EXPECT_EQ(readFileBytes(run.targetDirectory + L"\\app.exe"), "MZ");
  EXPECT_EQ(readFileBytes(run.targetDirectory + L"\\data\\inner.txt"), "inner");
  removeTree(run.temp);
}

// Something in the way of an entry's file: a directory that the payload's
// own earlier entry made there. The launcher's extraction code runs in a
// probe, below a target directory of the test's choosing that it makes
// itself.
TEST(OpenFailure, ADirectoryInTheWayOfAFileIsReportedByTheExtraction) {
  std::wstring scratch = makeScratchDirectory(L"probe-target");
  std::wstring target = scratch + L"\\t";
  std::wstring blocked = target + L"\\sub\\blocked.txt";
  std::wstring frame = scratch + L"\\frame.zst";
  ASSERT_TRUE(writeFileBytes(frame, compressFrame(entryStream(
                                        {{L"first.txt", "first"}, {L"sub\\blocked.txt\\inner.txt", "inner"},
                                         {L"sub\\blocked.txt", "new"}}))));
  ProcessResult result = runExtractProbe(target, frame);
  EXPECT_TRUE(result.started) << "start error " << result.startError;
  EXPECT_EQ(result.standardError, inTextMode("Error, failed to open '" + narrow(blocked) + "' for writing.\n"));
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.exitCode, 2u);
  EXPECT_EQ(readFileBytes(target + L"\\first.txt"), "first");
  EXPECT_EQ(readFileBytes(blocked + L"\\inner.txt"), "inner");
  removeTree(scratch);
}

// A target directory that exists beforehand, with something in the way of
// an entry in it (a read-only file, a directory, a file that another
// process holds open without write sharing), is never taken over: the
// extraction refuses it as the launcher refuses its own target's name
// taken, before anything is written, and what is there stays as it was.
TEST(OpenFailure, ATargetThatExistsWithSomethingInTheWayIsRefusedAndLeftAlone) {
  enum Blocker { kReadOnlyFile, kDirectory, kFileInUse };
  struct Case {
    const char* what;
    Blocker blocker;
  };
  for (const Case& c : {Case{"read-only file", kReadOnlyFile}, Case{"directory", kDirectory},
                        Case{"file held open without write sharing", kFileInUse}}) {
    std::wstring target = makeScratchDirectory(L"probe-target");
    std::wstring blocked = target + L"\\sub\\blocked.txt";
    CreateDirectoryW((target + L"\\sub").c_str(), nullptr);
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (c.blocker == kDirectory) {
      ASSERT_TRUE(CreateDirectoryW(blocked.c_str(), nullptr));
    } else {
      ASSERT_TRUE(writeFileBytes(blocked, "old"));
    }
    if (c.blocker == kReadOnlyFile) ASSERT_TRUE(SetFileAttributesW(blocked.c_str(), FILE_ATTRIBUTE_READONLY));
    if (c.blocker == kFileInUse) {
      holder = CreateFileW(blocked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    }
    std::wstring frame = target + L".zst";
    ASSERT_TRUE(writeFileBytes(frame, compressFrame(entryStream(
                                          {{L"first.txt", "first"}, {L"sub\\blocked.txt", "new"}}))));
    ProcessResult result = runExtractProbe(target, frame);
    EXPECT_TRUE(result.started) << "start error " << result.startError;
    if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
    EXPECT_EQ(result.standardError,
              inTextMode("Error, failed to create target directory '" + narrow(target) + "'.\n")) << c.what;
    EXPECT_EQ(result.standardOutput, "") << c.what;
    EXPECT_EQ(result.exitCode, 2u) << c.what;
    EXPECT_EQ(GetFileAttributesW((target + L"\\first.txt").c_str()), INVALID_FILE_ATTRIBUTES) << c.what;
    if (c.blocker != kDirectory) EXPECT_EQ(readFileBytes(blocked), "old") << c.what;
    SetFileAttributesW(blocked.c_str(), FILE_ATTRIBUTE_NORMAL);
    removeTree(target);
    DeleteFileW(frame.c_str());
  }
}

// ---- names of devices ------------------------------------------------------------

// Runs the extraction over `entries` below a fresh target directory.
struct ProbeRun {
  ProcessResult result;
  std::vector<std::wstring> tree;
};
ProbeRun extractWithProbe(const std::vector<PayloadEntry>& entries) {
  ProbeRun run;
  std::wstring scratch = makeScratchDirectory(L"probe-target");
  std::wstring target = scratch + L"\\t";
  std::wstring frame = scratch + L"\\frame.zst";
  EXPECT_TRUE(writeFileBytes(frame, compressFrame(entryStream(entries))));
  run.result = runExtractProbe(target, frame);
  EXPECT_TRUE(run.result.started) << "start error " << run.result.startError;
  run.tree = listTree(target);
  removeTree(scratch);
  return run;
}

// A path whose last component is a reserved device name opens the device,
// wherever its directory is: such a name is refused like damaged data,
// before anything of its entry is made.
TEST(DeviceNames, AnEntryNamedAfterADeviceIsRefused) {
  for (const wchar_t* name : {L"nul", L"NUL.txt", L"logs\\COM1.log", L"CONOUT$", L"aux .dat",
                              L"prn\\inner.txt", L"lpt9"}) {
    ProbeRun run = extractWithProbe({{L"app.exe", "MZ"}, {name, "to a device"}});
    EXPECT_EQ(run.result.standardOutput, "Error, couldn't decode attached data.\r\n") << narrow(name);
    EXPECT_EQ(run.result.exitCode, 2u) << narrow(name);
    EXPECT_EQ(run.tree, std::vector<std::wstring>{L"app.exe"}) << narrow(name);
  }
}

TEST(DeviceNames, NamesThatOnlyContainADeviceNameAreExtracted) {
  std::vector<PayloadEntry> entries = {{L"app.exe", "MZ"},      {L"nullable.txt", "1"}, {L"console.log", "2"},
                                       {L"COM10", "3"},         {L"LPT0.txt", "4"},     {L"x.nul", "5"},
                                       {L"auxiliary\\a", "6"}};
  ProbeRun run = extractWithProbe(entries);
  EXPECT_EQ(run.result.standardOutput, "");
  EXPECT_EQ(run.result.exitCode, 0u);
  EXPECT_EQ(run.tree, (std::vector<std::wstring>{L"COM10", L"LPT0.txt", L"app.exe", L"auxiliary\\", L"auxiliary\\a",
                                                 L"console.log", L"nullable.txt", L"x.nul"}));
}

// ---- a disk that fills up ------------------------------------------------------

// KESTAV_SMALL_DISK names (as a Unix path) a small file system that the
// test's wrapper mounted (run_with_small_disk.sh); without it there is none.
TEST(DiskFull, AFailedWriteIsReportedWithTheSystemsCodeAndKeepsWhatWasWritten) {
  std::string disk = environmentValue(L"KESTAV_SMALL_DISK");
  if (disk.empty()) GTEST_SKIP() << "no small file system mounted (needs root and mount)";
  std::wstring temp = L"Z:" + widen(disk);
  for (wchar_t& c : temp) c = c == L'/' ? L'\\' : c;
  std::string big(4 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 2654435761u) >> 13);
  Launch run = launch({{L"app.exe", "MZ small"}, {L"data\\big.bin", big}, {L"after.txt", "never"}}, temp);
  ASSERT_FALSE(run.targetDirectory.empty());
  // The system's own text for ERROR_DISK_FULL: Windows has "There is not
  // enough space on the disk.", Wine "Disk full.".
  EXPECT_EQ(run.result.standardError,
            "Error, couldn't unpack file to target path. ([Error 112] " + inTextMode(quotedSystemText(112)) + ")\r\n");
  EXPECT_EQ(run.result.standardOutput, "");
  EXPECT_EQ(run.result.exitCode, 2u);
  EXPECT_EQ(readFileBytes(run.targetDirectory + L"\\app.exe"), "MZ small");
  std::string kept = readFileBytes(run.targetDirectory + L"\\data\\big.bin");
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), big.size());
  EXPECT_EQ(kept, big.substr(0, kept.size())) << "the chunks that reached the file are intact";
  std::cout << "[ NOTE     ] " << kept.size() << " of " << big.size() << " bytes of data\\big.bin kept\n";
  EXPECT_FALSE(pathExists(run.targetDirectory + L"\\after.txt"));
  removeTree(run.targetDirectory);
}

// ---- an entry larger than 4 GiB -------------------------------------------------

// One frame of: huge_check.exe as the first entry, then huge.bin with the
// content of huge_content.h, compressed as a stream (the content is never
// held whole).
std::string hugePayload(const std::string& checker) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 1);
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, 27);
  ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
  std::string frame;
  std::string out(ZSTD_CStreamOutSize(), '\0');
  auto feed = [&](const std::string& bytes, ZSTD_EndDirective mode) {
    ZSTD_inBuffer input{bytes.data(), bytes.size(), 0};
    for (;;) {
      ZSTD_outBuffer output{out.data(), out.size(), 0};
      size_t left = ZSTD_compressStream2(context, &output, &input, mode);
      frame.append(out.data(), output.pos);
      if (ZSTD_isError(left)) ADD_FAILURE() << ZSTD_getErrorName(left);
      if (mode == ZSTD_e_end ? left == 0 : input.pos == input.size) break;
    }
  };
  feed(encodeName(L"huge_check.exe") + encodeSize(checker.size()) + checker, ZSTD_e_continue);
  feed(encodeName(L"huge.bin") + encodeSize(kHugeSize), ZSTD_e_continue);
  std::string piece(8 << 20, '\0');
  for (uint64_t offset = 0; offset < kHugeSize; offset += piece.size()) {
    size_t length = static_cast<size_t>(kHugeSize - offset < piece.size() ? kHugeSize - offset : piece.size());
    piece.resize(length);
    fillHugeContent(reinterpret_cast<unsigned char*>(piece.data()), offset, length);
    feed(piece, ZSTD_e_continue);
  }
  feed(std::string(2, '\0'), ZSTD_e_end);
  ZSTD_freeCCtx(context);
  return payloadResource(frame);
}

TEST(HugeEntry, AnEntryWhoseSizeDoesNotFit32BitsIsWrittenExactly) {
  if (environmentValue(L"KESTAV_TEST_HUGE") != "1") {
    GTEST_SKIP() << "set KESTAV_TEST_HUGE=1 to run (needs about 4.1 GiB free in the temporary directory)";
  }
  std::wstring scratch = makeScratchDirectory(L"huge");
  std::wstring temp = scratch + L"\\temp";
  CreateDirectoryW(temp.c_str(), nullptr);
  std::wstring exe = scratch + L"\\launcher.exe";
  std::string resource = hugePayload(readFileBytes(binaryDirectory() + L"\\huge_check.exe"));
  ASSERT_TRUE(writeExecutableWithResource(stubPath(), exe, &resource));
  std::wstring resultFile = scratch + L"\\result.txt";
  ProcessRun process;
  process.application = exe;
  process.commandLine = L"launcher.exe " + quoteArgument(resultFile);
  process.setEnvironment = {{L"TMP", temp}, {L"TEMP", temp}};
  process.timeoutMs = 900000;
  ProcessResult result = runProcess(process);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.standardError, "");
  // With the child started, huge_check.exe ran in the target directory and
  // the clean-up removed it; without, the directory is still there and the
  // check runs on it here.
  if (!pathExists(resultFile)) {
    std::vector<std::wstring> left = listTree(temp);
    ASSERT_FALSE(left.empty()) << "neither a result nor an extracted tree";
    std::wstring target = temp + L"\\" + left[0].substr(0, left[0].find(L'\\'));
    ProcessRun check;
    check.application = target + L"\\huge_check.exe";
    check.commandLine = L"huge_check.exe " + quoteArgument(resultFile) + L" " + quoteArgument(target);
    check.timeoutMs = 900000;
    runProcess(check);
  } else {
    EXPECT_EQ(result.exitCode, 0u);
  }
  EXPECT_EQ(readFileBytes(resultFile), "ok " + std::to_string(kHugeSize) + "\n");
  removeTree(scratch);
}

}  // namespace
