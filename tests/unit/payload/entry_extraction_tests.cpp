// Entry extraction over real frames and the real reader, writing into fake
// file and directory adapters: the chunking, the buffer limits and the
// failure reports. The fakes end the process with status 77 when anything is
// created below fakePoisonPrefix, so a death test that expects another
// status also shows that nothing of the refused entry was created.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launcher/shared/launch_halt.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/extraction/entry_extraction.h"
#include "launcher/extraction/payload_reader.h"
#include "tests/fakes/platform_fakes.h"
#include "tests/harness/launcher_fixture.h"
#include "tests/harness/scratch.h"

namespace {

const std::wstring kOut = L"D:\\Out";

// A relative name of exactly `length` units that begins with `first\`.
std::wstring nameOf(size_t length, const std::wstring& first = L"sub") {
  std::wstring name = first + L"\\";
  return name + std::wstring(length - name.size(), L'n');
}

class EntryExtraction : public ::testing::Test {
 protected:
  void SetUp() override {
    launcherState.rememberedDirectoryCount = 0;
    launcherState.targetDirectoryCreated = false;
    launcherState.firstEntryPath[0] = L'\0';
    setTarget(kOut + L"\\T");
    fakeProfileFolder = L"C:\\Users\\tester";
    fakeProfileFolderFails = false;
    fakeExistingDirectories = {kOut};
    fakeCreateDirectoryCalls.clear();
    fakeCreatePrivateDirectoryCalls.clear();
    fakeFiles.clear();
    fakeOpenedPaths.clear();
    fakeOpenFailures.clear();
    fakeWriteError = 0;
    fakeWriteLengths.clear();
    fakePoisonPrefix.clear();
    fakeFileObserver = nullptr;
    launcherState.launchHalted = false;
  }
  void TearDown() override {
    if (launcherState.payloadReader.decoder != nullptr) closePayloadReader();
  }
  void setTarget(const std::wstring& target) {
    ASSERT_LT(target.size(), kPathCapacity);
    wcscpy(launcherState.targetDirectory, target.c_str());
  }
  std::wstring target() const { return launcherState.targetDirectory; }
  void extract(const std::vector<PayloadEntry>& entries) {
    compressed_ = compressFrame(entryStream(entries));
    openPayloadReader(PayloadRegion{reinterpret_cast<const uint8_t*>(compressed_.data()),
                                    compressed_.size()});
    EXPECT_TRUE(extractEntries()) << "halted with no console event";
  }
  std::string file(const std::wstring& path) {
    for (const auto& [name, bytes] : fakeFiles) {
      if (name == path) return bytes;
    }
    ADD_FAILURE() << "no file " << narrow(path);
    return {};
  }
  std::string compressed_;
};

using EntryExtractionDeathTest = EntryExtraction;

TEST_F(EntryExtraction, CopiesDataInChunksOfAtMost32768Bytes) {
  std::string big(65536 + 32769, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 1000);
  extract({{L"app.exe", big.substr(0, 32768)},
           {L"empty", ""},
           {L"lib\\two.bin", big.substr(0, 65536)},
           {L"lib\\odd.bin", big.substr(0, 32769)}});
  EXPECT_EQ(fakeWriteLengths,
            (std::vector<uint32_t>{32768, 32768, 32768, 32768, 1})) << "no write for size 0";
  EXPECT_EQ(fakeOpenedPaths, (std::vector<std::wstring>{target() + L"\\app.exe", target() + L"\\empty",
                                                      target() + L"\\lib\\two.bin",
                                                      target() + L"\\lib\\odd.bin"}));
  EXPECT_TRUE(file(target() + L"\\lib\\two.bin") == big.substr(0, 65536));
  EXPECT_TRUE(file(target() + L"\\lib\\odd.bin") == big.substr(0, 32769));
  EXPECT_EQ(file(target() + L"\\empty"), "");
  EXPECT_EQ(std::wstring(launcherState.firstEntryPath), target() + L"\\app.exe");
  // The target directory (its parent found by path) came with the first
  // file, lib with its first entry.
  EXPECT_EQ(fakeCreatePrivateDirectoryCalls, (std::vector<std::wstring>{target()}));
  EXPECT_EQ(fakeCreateDirectoryCalls, (std::vector<std::wstring>{kOut, target() + L"\\lib"}));
}

TEST_F(EntryExtraction, FirstEntryPathIsSetOnceAndTheLaterContentWins) {
  extract({{L"app.exe", "one"}, {L"b", "b"}, {L"app.exe", "two"}});
  EXPECT_EQ(std::wstring(launcherState.firstEntryPath), target() + L"\\app.exe");
  EXPECT_EQ(file(target() + L"\\app.exe"), "two");
  EXPECT_EQ(std::wstring(launcherState.entryName), L"") << "the end marker";
  EXPECT_EQ(std::wstring(launcherState.targetPath), target() + L"\\app.exe");
}

TEST_F(EntryExtraction, EndMarkerAloneTouchesNothing) {
  extract({});
  EXPECT_TRUE(fakeCreateDirectoryCalls.empty());
  EXPECT_TRUE(fakeOpenedPaths.empty());
  EXPECT_EQ(std::wstring(launcherState.firstEntryPath), L"");
}

// A first entry's path holds at most 1023 units, so a target directory long
// enough for 4095-unit paths is tested with a first entry already taken.
TEST_F(EntryExtraction, PathOf4095UnitsIsWritten) {
  wcscpy(launcherState.firstEntryPath, L"taken");
  setTarget(kOut + L"\\" + std::wstring(4095 - 1 - 1023 - kOut.size() - 1, L't'));
  std::wstring name = nameOf(1023);
  ASSERT_EQ(target().size() + 1 + name.size(), 4095u);
  extract({{name, "at the limit"}});
  EXPECT_EQ(file(target() + L"\\" + name), "at the limit");
}

TEST_F(EntryExtractionDeathTest, PoisonShowsAnythingCreatedBelowIt) {
  // The control for the tests below: the same entry that fits, poisoned.
  wcscpy(launcherState.firstEntryPath, L"taken");
  setTarget(kOut + L"\\" + std::wstring(4095 - 1 - 1023 - kOut.size() - 1, L't'));
  fakePoisonPrefix = target() + L"\\sub";
  EXPECT_EXIT(extract({{nameOf(1023), "x"}}), ::testing::ExitedWithCode(77), "");
}

TEST_F(EntryExtractionDeathTest, PathOf4096UnitsAbortsBeforeAnythingOfItExists) {
  wcscpy(launcherState.firstEntryPath, L"taken");
  setTarget(kOut + L"\\" + std::wstring(4095 - 1 - 1023 - kOut.size(), L't'));
  fakePoisonPrefix = target() + L"\\sub";
  EXPECT_EXIT(extract({{L"ok", "fits"}, {nameOf(1023), "one unit over"}}),
              ::testing::ExitedWithCode(3), "");
}

TEST_F(EntryExtractionDeathTest, FirstEntryPathOver1023UnitsAbortsBeforeAnythingExists) {
  std::wstring name = nameOf(1023 - target().size());  // full path: 1024 units
  fakePoisonPrefix = target();
  EXPECT_EXIT(extract({{name, "main"}}), ::testing::ExitedWithCode(3), "");
  // One unit shorter is the longest first entry.
  fakePoisonPrefix.clear();
  extract({{nameOf(1023 - target().size() - 1), "main"}});
  EXPECT_EQ(wcslen(launcherState.firstEntryPath), 1023u);
}

TEST_F(EntryExtractionDeathTest, NameOver1023UnitsIsDamagedDataBeforeAnythingOfItExists) {
  fakePoisonPrefix = target() + L"\\sub";
  EXPECT_EXIT(extract({{L"ok", "fits"}, {nameOf(1024), "x"}}), ::testing::ExitedWithCode(2), "");
}

TEST_F(EntryExtractionDeathTest, UnsafeNameIsDamagedDataBeforeAnythingOfItExists) {
  fakePoisonPrefix = target() + L"\\";
  for (const wchar_t* name : {L"..\\x", L"a/../../x", L"C:\\x", L"s:t"}) {
    EXPECT_EXIT(extract({{name, "x"}}), ::testing::ExitedWithCode(2), "") << narrow(name);
  }
}

TEST_F(EntryExtractionDeathTest, FailedWriteIsReportedWithTheSystemsCode) {
  fakeWriteError = 112;  // ERROR_DISK_FULL
  EXPECT_EXIT(extract({{L"app.exe", "data"}}), ::testing::ExitedWithCode(2),
              "^Error, couldn't unpack file to target path\\. \\(\\[Error 112\\] ");
}

TEST_F(EntryExtractionDeathTest, FailedOpenNamesThePath) {
  fakeOpenFailures = {target() + L"\\app.exe"};
  EXPECT_EXIT(extract({{L"app.exe", "data"}}), ::testing::ExitedWithCode(2),
              "^Error, failed to open 'D:\\\\Out\\\\T\\\\app\\.exe' for writing\\.\n$");
}

// A console event's clean-up begun on a thread of its own while the main
// thread is at a chosen point of the extraction: the halt is raised there,
// and the main thread goes on from that point once the raise is visible.
// The log shows, in order, the file calls of the main thread and the moment
// the raise returned, after which the clean-up would delete.
class ExtractionHalt : public EntryExtraction {
 protected:
  void TearDown() override {
    if (handler_.joinable()) handler_.join();
    fakeFileObserver = nullptr;
    EntryExtraction::TearDown();
  }

  // Raises the halt when `call` reaches `name` (relative to the target) for
  // the `nth` time; until then, and afterwards, only logs.
  void raiseAt(const char* call, const std::wstring& name, int nth) {
    fakeFileObserver = [this, call, name, nth, seen = 0](const char* made,
                                                        const std::wstring& path) mutable {
      std::wstring relative = path.substr(target().size() + 1);
      log(std::string(made) + " " + narrow(relative));
      if (std::string(made) != call || relative != name || ++seen != nth) return;
      handler_ = std::thread([this] {
        launchHaltRaise();
        log("raise returned");
      });
      while (!launchHaltRequested()) std::this_thread::yield();
    };
  }

  // The extraction of `entries`; false when it was halted.
  bool extractHalted(const std::vector<PayloadEntry>& entries) {
    compressed_ = compressFrame(entryStream(entries));
    openPayloadReader(PayloadRegion{reinterpret_cast<const uint8_t*>(compressed_.data()),
                                    compressed_.size()});
    bool complete = extractEntries();
    if (handler_.joinable()) handler_.join();
    return complete;
  }

  void log(const std::string& line) {
    std::lock_guard<std::mutex> guard(mutex_);
    log_.push_back(line);
  }

  std::mutex mutex_;
  std::vector<std::string> log_;
  std::thread handler_;
};

const std::vector<PayloadEntry> kThreeEntries = {
    {L"app.exe", "main"},
    {L"big.bin", std::string(5 * 32768, 'b')},
    {L"later\\after.bin", "after"}};

TEST_F(ExtractionHalt, DuringALargeEntryItsFileIsClosedBeforeTheRaiseReturnsAndNothingFollows) {
  raiseAt("write", L"big.bin", 2);
  EXPECT_FALSE(extractHalted(kThreeEntries));
  EXPECT_EQ(log_, (std::vector<std::string>{"open app.exe", "write app.exe", "close app.exe",
                                            "open big.bin", "write big.bin", "write big.bin",
                                            "close big.bin", "raise returned"}));
  EXPECT_EQ(file(target() + L"\\big.bin").size(), 2u * 32768) << "chunks after the halt";
  EXPECT_EQ(fakeCreateDirectoryCalls, (std::vector<std::wstring>{kOut}));
}

TEST_F(ExtractionHalt, BetweenTwoEntriesNoFileOrDirectoryOfTheNextIsMade) {
  raiseAt("close", L"big.bin", 1);
  EXPECT_FALSE(extractHalted(kThreeEntries));
  std::vector<std::string> expected = {"open app.exe", "write app.exe", "close app.exe",
                                       "open big.bin"};
  expected.insert(expected.end(), 5, "write big.bin");
  expected.push_back("close big.bin");
  expected.push_back("raise returned");
  EXPECT_EQ(log_, expected);
  EXPECT_EQ(fakeCreateDirectoryCalls, (std::vector<std::wstring>{kOut}))
      << "the next entry's directory was made";
}

TEST_F(ExtractionHalt, RaisedBeforeTheExtractionNothingIsReadOrMade) {
  launcherState.launchHalted = true;
  EXPECT_FALSE(extractHalted(kThreeEntries));
  EXPECT_TRUE(fakeOpenedPaths.empty());
  EXPECT_TRUE(fakeCreateDirectoryCalls.empty());
  EXPECT_EQ(launcherState.payloadReader.input.pos, 0u) << "the payload was decoded";
}

// After the last entry the end marker is not read, nor the frame finished:
// the launch is over either way.
TEST_F(ExtractionHalt, AfterTheLastEntryTheExtractionStillReportsTheHalt) {
  raiseAt("close", L"app.exe", 1);
  EXPECT_FALSE(extractHalted({{L"app.exe", "main"}}));
  EXPECT_EQ(log_, (std::vector<std::string>{"open app.exe", "write app.exe", "close app.exe",
                                            "raise returned"}));
}

}  // namespace
