// The extraction's tree below the target directory over real frames and
// the real reader, on fake directories, files and handle identities: what
// it makes, and the handle checks that refuse a directory it did not make,
// a link, a handle that the system finds outside the target directory and a
// file under an entry's name that it did not make. The fakes end the process
// with status 77 when anything is created below fakePoisonPrefix, so a
// death test that expects status 2 also shows that nothing was made there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/shared/launcher_state.h"
#include "launcher/extraction/directory_creation.h"
#include "launcher/extraction/entry_extraction.h"
#include "launcher/extraction/extraction_tree.h"
#include "launcher/extraction/payload_reader.h"
#include "tests/fakes/platform_fakes.h"
#include "tests/harness/launcher_fixture.h"
#include "tests/harness/scratch.h"

namespace {

const std::wstring kOut = L"D:\\Out";
const std::wstring kTarget = L"D:\\Out\\T";

using Paths = std::vector<std::wstring>;

class ExtractionTree : public ::testing::Test {
 protected:
  void SetUp() override {
    directoryMemory.rememberedDirectoryCount = 0;
    launcherState.targetDirectoryCreated = false;
    launcherState.firstEntryPath[0] = L'\0';
    launcherState.launchHalted = false;
    wcscpy(launcherState.targetDirectory, kTarget.c_str());
    fakeProfileFolder = L"C:\\Users\\tester";
    fakeProfileFolderFails = false;
    fakeExistingDirectories = {kOut};
    fakeCreateDirectoryCalls.clear();
    fakeCreatePrivateDirectoryCalls.clear();
    fakePrivateDirectoryError = 0;
    fakeFiles.clear();
    fakeOpenedPaths.clear();
    fakeOpenFailures.clear();
    fakeWriteError = 0;
    fakeWriteLengths.clear();
    fakeFileObserver = nullptr;
    fakeBeforeCreate = nullptr;
    fakeFileNumbers.clear();
    fakeReparsePoints.clear();
    fakeFinalPaths.clear();
    fakePoisonPrefix.clear();
  }
  void TearDown() override {
    if (payloadReader.decoder != nullptr) closePayloadReader();
    releaseExtractionTree();
  }
  void extract(const std::vector<PayloadEntry>& entries) {
    compressed_ = compressFrame(entryStream(entries));
    openPayloadReader(PayloadRegion{reinterpret_cast<const uint8_t*>(compressed_.data()), compressed_.size()});
    EXPECT_TRUE(extractEntries());
  }
  std::string file(const std::wstring& path) {
    size_t index = fakeFileIndex(path);
    if (index != SIZE_MAX) return fakeFiles[index].second;
    ADD_FAILURE() << "no file " << narrow(path);
    return {};
  }
  static size_t openHandles() {
    size_t open = 0;
    for (const FakeHandle& handle : fakeHandles) open += handle.open ? 1 : 0;
    return open;
  }
  std::string compressed_;
};

using ExtractionTreeDeathTest = ExtractionTree;

// T is made privately in its parent, once; each directory below is made
// once, by its name in its parent, and found again in any ASCII letter case
// without a call; every handle is closed when the extraction ends.
TEST_F(ExtractionTree, EveryDirectoryIsMadeOnceByThisLaunchAndEveryHandleClosedAtTheEnd) {
  size_t handlesBefore = openHandles();
  extract({{L"app.exe", "main"},
           {L"lib\\pkg\\m.dat", "m"},
           {L"lib\\pkg\\n.dat", "n"},
           {L"LIB\\Pkg\\o.dat", "o"},
           {L"lib\\other\\p.dat", "p"}});
  EXPECT_EQ(fakeCreatePrivateDirectoryCalls, (Paths{kTarget}));
  EXPECT_EQ(fakeCreateDirectoryCalls,
            (Paths{kOut, kTarget + L"\\lib", kTarget + L"\\lib\\pkg", kTarget + L"\\lib\\other"}));
  EXPECT_EQ(file(kTarget + L"\\lib\\pkg\\o.dat"), "o");
  EXPECT_EQ(openHandles(), handlesBefore);
  EXPECT_EQ(extractionTree, nullptr);
}

// What the step after the last entry finds of the tree, recorded by
// recordHeldDirectories, which runs inside the extraction.
std::vector<std::wstring> heldPaths;

std::wstring heldPath(const wchar_t* relative) {
  PlatformHandle held = heldTreeDirectory(relative);
  return held == nullptr ? L"(none)" : fakeHandleOf(held).path;
}

void recordHeldDirectories() {
  for (const wchar_t* relative : {L"", L"lib", L"LIB\\Pkg", L"lib\\other", L"lib\\missing", L"app.exe", L"lib\\pkg\\m.dat"}) {
    heldPaths.push_back(heldPath(relative));
  }
}

// The step after the last entry reads the tree through the directories it
// still holds, each found by its name relative to T in any ASCII letter
// case; a name that is no directory this launch made has none, and once the
// extraction has returned there is no tree to ask.
TEST_F(ExtractionTree, TheStepAfterTheLastEntryFindsEveryDirectoryHeld) {
  heldPaths.clear();
  size_t handlesBefore = openHandles();
  compressed_ = compressFrame(entryStream({{L"app.exe", "main"}, {L"lib\\pkg\\m.dat", "m"}, {L"lib\\other\\p.dat", "p"}}));
  openPayloadReader(PayloadRegion{reinterpret_cast<const uint8_t*>(compressed_.data()), compressed_.size()});
  EXPECT_TRUE(extractEntries(recordHeldDirectories));
  EXPECT_EQ(heldPaths, (Paths{kTarget, kTarget + L"\\lib", kTarget + L"\\lib\\pkg", kTarget + L"\\lib\\other",
                              L"(none)", L"(none)", L"(none)"}));
  EXPECT_EQ(heldTreeDirectory(L""), nullptr);
  EXPECT_EQ(openHandles(), handlesBefore);
}

// A temporary folder that does not exist is made as before, with every
// level above it, by path; only the target directory itself is made
// privately, in its parent.
TEST_F(ExtractionTree, MissingAncestorsOfTheTargetAreMadeAsBefore) {
  wcscpy(launcherState.targetDirectory, L"D:\\Out\\new\\temp\\T");
  extract({{L"app.exe", "main"}});
  EXPECT_EQ(fakeCreateDirectoryCalls, (Paths{L"D:\\Out\\new\\temp", L"D:\\Out\\new", L"D:\\Out\\new\\temp"}));
  EXPECT_EQ(fakeCreatePrivateDirectoryCalls, (Paths{L"D:\\Out\\new\\temp\\T"}));
  EXPECT_TRUE(launcherState.targetDirectoryCreated);
  EXPECT_EQ(file(L"D:\\Out\\new\\temp\\T\\app.exe"), "main");
}

// More directories than the list above T ever remembered: every one is
// known to the end, so that the entries of a second round in them make no
// directory again (and none is taken for someone else's).
TEST_F(ExtractionTree, ThousandsOfDirectoriesAreAllKnownToTheEnd) {
  std::vector<PayloadEntry> entries = {{L"app.exe", "main"}};
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 1500; ++i) {
      entries.push_back({L"d" + std::to_wstring(i % 30) + L"\\e" + std::to_wstring(i) + L"\\f" +
                             std::to_wstring(round),
                         "x"});
    }
  }
  extract(entries);
  EXPECT_EQ(fakeCreateDirectoryCalls.size(), 1u + 30u + 1500u) << "the temporary folder, d*, e*";
  EXPECT_EQ(fakeFiles.size(), 1u + 3000u);
}

// A later entry of the same name writes the file again: this launch's own,
// found by its file number, emptied first (also under another spelling).
TEST_F(ExtractionTree, TheSecondWriteOfANameReopensItsOwnFile) {
  extract({{L"app.exe", "main"}, {L"lib\\a.txt", "first, longer"}, {L"LIB\\A.TXT", "second"}});
  EXPECT_EQ(file(kTarget + L"\\lib\\a.txt"), "second");
  EXPECT_EQ(fakeOpenedPaths, (Paths{kTarget + L"\\app.exe", kTarget + L"\\lib\\a.txt", kTarget + L"\\lib\\A.TXT",
                                    kTarget + L"\\lib\\A.TXT"}))
      << "created, then created again (refused: the name is taken) and reopened";
}

// What someone puts in T under a name that an entry needs, before the
// entry comes: a directory, a link to a directory (a reparse point, or, as
// under Wine, a directory found outside T), a file, a hard link to a file
// outside (another file's number). Each ends the launch before anything is
// made below it or written into it; nothing outside is touched.
struct Planted {
  const char* what;
  const wchar_t* entry;
  void (*plant)();
  const char* report;
  bool directory;  // planted where a directory goes: nothing may be made below it
};

const Planted kPlanted[] = {
    {"a directory this launch did not make", L"lib\\a.txt",
     [] { fakeExistingDirectories.insert(kTarget + L"\\lib"); },
     "^Error, failed to create target directory 'D:\\\\Out\\\\T\\\\lib'\\.\n$", true},
    {"a directory link (reparse point)", L"lib\\a.txt",
     [] {
       fakeExistingDirectories.insert(kTarget + L"\\lib");
       fakeReparsePoints.insert(kTarget + L"\\lib");
     },
     "^Error, failed to create target directory 'D:\\\\Out\\\\T\\\\lib'\\.\n$", true},
    {"a file in the way of a directory", L"lib\\a.txt",
     [] { fakeFiles.emplace_back(kTarget + L"\\lib", "planted"); },
     "^Error, failed to open 'D:\\\\Out\\\\T\\\\lib\\\\a\\.txt' for writing\\.\n$", true},
    {"a file at the entry's name", L"lib\\a.txt",
     [] { fakeFiles.emplace_back(kTarget + L"\\lib\\a.txt", "planted"); },
     "^Error, failed to open 'D:\\\\Out\\\\T\\\\lib\\\\a\\.txt' for writing\\.\n$", false},
    {"a hard link to an outside file at the entry's name", L"a.txt",
     [] {
       fakeFiles.emplace_back(kTarget + L"\\a.txt", "outside");
       fakeFileNumbers[L"D:\\OUT\\T\\A.TXT"] = fakeFileNumberOf(L"D:\\Elsewhere\\secret.txt");
     },
     "^Error, failed to open 'D:\\\\Out\\\\T\\\\a\\.txt' for writing\\.\n$", false},
};

TEST_F(ExtractionTreeDeathTest, WhatSomeoneElsePutUnderAnEntrysNameEndsTheLaunch) {
  for (const Planted& planted : kPlanted) {
    SetUp();
    fakeBeforeCreate = [&planted, done = false](const std::wstring& path) mutable {
      if (done || path != kTarget + L"\\app.exe") return;
      done = true;
      planted.plant();
      if (planted.directory) fakePoisonPrefix = kTarget + L"\\lib\\";
    };
    // Nothing but the main program is written to or emptied.
    fakeFileObserver = [](const char* call, const std::wstring& path) {
      std::string made = call;
      if ((made == "write" || made == "empty") && path != kTarget + L"\\app.exe") _exit(78);
    };
    EXPECT_EXIT(extract({{L"app.exe", "main"}, {planted.entry, "entry"}}), ::testing::ExitedWithCode(2),
                planted.report)
        << planted.what;
  }
}

// A directory or file that this launch has just made, whose handle is a
// link or is found outside T by the system (as a handle opened through a
// Unix symbolic link swapped in under Wine): the launch ends before
// anything is made in it or written to it.
struct Swapped {
  const char* what;
  const wchar_t* path;
  bool finalPathOutside;  // else: a reparse point
  const char* report;
};

const Swapped kSwapped[] = {
    {"a new directory found outside", L"D:\\Out\\T\\lib", true,
     "^Error, failed to create target directory 'D:\\\\Out\\\\T\\\\lib'\\.\n$"},
    {"a new directory that is a link", L"D:\\Out\\T\\lib", false,
     "^Error, failed to create target directory 'D:\\\\Out\\\\T\\\\lib'\\.\n$"},
    {"a new file found outside", L"D:\\Out\\T\\lib\\a.txt", true,
     "^Error, failed to open 'D:\\\\Out\\\\T\\\\lib\\\\a\\.txt' for writing\\.\n$"},
    {"a new file that is a link", L"D:\\Out\\T\\lib\\a.txt", false,
     "^Error, failed to open 'D:\\\\Out\\\\T\\\\lib\\\\a\\.txt' for writing\\.\n$"},
    // Found beside T, under a name that begins like T's own.
    {"a new file found in a sibling of T", L"D:\\Out\\T\\lib\\a.txt", true,
     "^Error, failed to open 'D:\\\\Out\\\\T\\\\lib\\\\a\\.txt' for writing\\.\n$"},
};

TEST_F(ExtractionTreeDeathTest, ANewHandleThatIsALinkOrLiesOutsideEndsTheLaunchBeforeAByteIsWritten) {
  for (const Swapped& swapped : kSwapped) {
    SetUp();
    std::wstring elsewhere = std::string(swapped.what).find("sibling") != std::string::npos
                                 ? L"\\\\?\\D:\\Out\\T2\\a.txt"
                                 : L"\\\\?\\D:\\Elsewhere\\x";
    if (swapped.finalPathOutside) {
      fakeFinalPaths[swapped.path] = elsewhere;
    } else {
      fakeReparsePoints.insert(swapped.path);
    }
    fakePoisonPrefix = kTarget + L"\\lib\\deeper";
    fakeFileObserver = [](const char* call, const std::wstring& path) {
      if (std::string(call) == "write" && path.find(L"a.txt") != std::wstring::npos) _exit(78);
    };
    EXPECT_EXIT(extract({{L"app.exe", "main"}, {L"lib\\a.txt", "entry"}, {L"lib\\deeper\\b.txt", "b"}}),
                ::testing::ExitedWithCode(2), swapped.report)
        << swapped.what;
  }
}

// The target directory: anything under its name, a creation refused, or a
// handle that is a link or lies elsewhere than in its parent (a link put
// under T's name between its creation and its opening) ends the launch with
// the report, before anything below it is made.
TEST_F(ExtractionTreeDeathTest, ATargetThatExistsCannotBeMadeOrLiesElsewhereEndsTheLaunch) {
  const char* report = "^Error, failed to create target directory 'D:\\\\Out\\\\T'\\.\n$";
  const std::vector<std::pair<const char*, void (*)()>> cases = {
      {"exists", [] { fakeExistingDirectories.insert(kTarget); }},
      {"refused", [] { fakePrivateDirectoryError = 5; }},
      {"a link", [] { fakeReparsePoints.insert(kTarget); }},
      {"lies elsewhere", [] { fakeFinalPaths[kTarget] = L"\\\\?\\D:\\Elsewhere"; }},
      {"lies below its own name", [] { fakeFinalPaths[kTarget] = L"\\\\?\\D:\\Out\\T\\x"; }},
  };
  for (const auto& [what, arrange] : cases) {
    SetUp();
    arrange();
    fakePoisonPrefix = kTarget + L"\\";
    EXPECT_EXIT(extract({{L"lib\\app.exe", "main"}}), ::testing::ExitedWithCode(2), report) << what;
  }
}

// The target directory's parent is found by path, through links (the rule
// of the temporary folder): T's final path then follows the parent's.
TEST_F(ExtractionTree, TheTargetsParentMayLieElsewhere) {
  fakeFinalPaths[kOut] = L"\\\\?\\E:\\Real\\Out";
  fakeFinalPaths[kTarget] = L"\\\\?\\E:\\Real\\Out\\t";
  fakeFinalPaths[kTarget + L"\\app.exe"] = L"\\\\?\\E:\\Real\\Out\\t\\app.exe";
  extract({{L"app.exe", "main"}});
  EXPECT_EQ(file(kTarget + L"\\app.exe"), "main");
}

}  // namespace
