// The target directory and the extracted files, under Wine, on Wine's real
// file system: a target directory whose name is taken, by anything, is
// refused before anything is written, read or deleted there (the launcher's
// own extraction in extract_probe.exe, below a target of the test's choosing,
// since the launcher's own name cannot be known beforehand); and no one else
// may write to or delete a file while the extraction has it open (the real
// file adapter).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "launcher/platform/confined_files.h"
#include "launcher/platform/files.h"
#include "tests/harness/launcher_fixture.h"
#include "tests/harness/process_runner.h"
#include "tests/harness/scratch.h"
#include "tests/harness/unix_links.h"

namespace {

class TargetDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = makeScratchDirectory(L"target-directory");
    target_ = scratch_ + L"\\onefile_1_2";
    precious_ = scratch_ + L"\\precious";
    CreateDirectoryW(precious_.c_str(), nullptr);
    writeFileBytes(precious_ + L"\\keep.txt", "keep");
  }
  void TearDown() override {
    removeUnixLink(target_);
    removeTree(scratch_);
  }

  // The launcher's extraction of a small payload into target_.
  ProcessResult extract() {
    std::wstring frame = scratch_ + L"\\payload.zst";
    EXPECT_TRUE(writeFileBytes(frame, compressFrame(entryStream(
                                          {{L"app.exe", "MZ"}, {L"lib\\data.bin", "data"}}))));
    ProcessResult result = runExtractProbe(target_, frame, true);
    EXPECT_TRUE(result.started) << "start error " << result.startError;
    return result;
  }

  std::wstring scratch_, target_, precious_;
};

// What stands under the target's name beforehand, as someone else could
// put it there: a directory holding a planted DLL, a file, a symbolic link
// to a directory outside (made from the Linux side, where Wine's own call
// makes none), and a link that leads nowhere.
TEST_F(TargetDirectory, ANameThatIsTakenIsRefusedAndLeftAsItWas) {
  const std::string report = "Error, failed to create target directory '" + narrow(target_) + "'.\r\n";
  enum Taken { kDirectory, kFile, kLinkToADirectory, kLinkToNothing };
  for (Taken taken : {kDirectory, kFile, kLinkToADirectory, kLinkToNothing}) {
    SCOPED_TRACE(static_cast<int>(taken));
    removeUnixLink(target_);
    removeTree(target_);
    DeleteFileW(target_.c_str());
    switch (taken) {
      case kDirectory:
        ASSERT_TRUE(CreateDirectoryW(target_.c_str(), nullptr));
        ASSERT_TRUE(writeFileBytes(target_ + L"\\version.dll", "planted"));
        break;
      case kFile:
        ASSERT_TRUE(writeFileBytes(target_, "a file"));
        break;
      case kLinkToADirectory:
        ASSERT_TRUE(makeUnixSymbolicLink(precious_, target_));
        ASSERT_TRUE(pathExists(target_ + L"\\keep.txt")) << "the link leads to its destination";
        break;
      case kLinkToNothing:
        ASSERT_TRUE(makeUnixSymbolicLink(scratch_ + L"\\nowhere", target_));
        break;
    }
    ProcessResult result = extract();
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(result.standardError, report);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(listTree(precious_), std::vector<std::wstring>{L"keep.txt"});
    EXPECT_FALSE(pathExists(scratch_ + L"\\nowhere"));
    if (taken == kDirectory) EXPECT_EQ(listTree(target_), std::vector<std::wstring>{L"version.dll"});
    if (taken == kFile) EXPECT_EQ(readFileBytes(target_), "a file");
  }
}

// A fresh name is made and written, as always.
TEST_F(TargetDirectory, AFreshNameIsMadeAndWritten) {
  ProcessResult result = extract();
  EXPECT_EQ(result.exitCode, 0u);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(listTree(target_), (std::vector<std::wstring>{L"app.exe", L"lib\\", L"lib\\data.bin"}));
}

// While the extraction holds a file open, another handle may read it but
// never write to it or delete it; and a file that someone else holds open
// for writing cannot be opened by the extraction at all.
TEST_F(TargetDirectory, AFileBeingWrittenCanBeReadButNotChangedByOthers) {
  std::wstring path = scratch_ + L"\\entry.bin";
  PlatformHandle directory = nullptr;
  ASSERT_EQ(platformOpenDirectory(scratch_.c_str(), &directory), 0u);
  PlatformHandle file = nullptr;
  ASSERT_EQ(platformCreateFileIn(directory, L"entry.bin", 9, &file), 0u);
  const DWORD everyone = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, everyone, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE) << GetLastError();
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  for (DWORD access : {static_cast<DWORD>(GENERIC_WRITE), static_cast<DWORD>(DELETE),
                       static_cast<DWORD>(FILE_APPEND_DATA)}) {
    HANDLE other = CreateFileW(path.c_str(), access, everyone, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "access " << std::hex << access;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION)) << "access " << std::hex << access;
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  }
  platformCloseHandle(file);
  HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, everyone, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_NE(platformOpenFileIn(directory, L"entry.bin", 9, &file), 0u);
  CloseHandle(writer);
  platformCloseHandle(directory);
}

}  // namespace
