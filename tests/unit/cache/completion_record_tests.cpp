// The completion record: what the writer lists, and the check of a cache
// directory against records crafted sound and damaged, over an in-memory
// tree (the listing threads run inline).
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <string>

#include "launcher/cache/completion_record.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/platform/win32_values.h"
#include "tests/fakes/platform_fakes.h"
#include "tests/unit/cache/record_builder.h"

namespace {

const std::wstring kCache = L"C:\\cache";
const std::wstring kT = kCache + L"\\app-0123456789abcdef";
const std::wstring kOther = kCache + L"\\other";
const std::string kDigest = "0123456789abcdef";
// The record lies inside T itself, yet soundParts does not list it among T's items.
const std::wstring kRecord = kT + L"\\.kestav-onefile-complete";

// Copies unit by unit: the paths here are wchar_t strings, the names in the record parts char16_t.
std::u16string u16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

// Every test starts from the same small tree, for which soundParts is the matching record. A test
// then damages either the record or the tree, so that a changed verdict comes from that one
// difference.
class CompletionRecord : public testing::Test {
 protected:
  // Tests with a table of cases call this again for each case, so it has to undo everything a
  // check leaves behind: the launcher's state with its record hold, the listings, the owners and
  // the tree.
  void SetUp() override {
    memset(&launcherState, 0, sizeof launcherState);
    // The digest that a record must carry to be accepted. The extra byte copies the terminating
    // zero.
    memcpy(launcherState.cacheDigest, kDigest.c_str(), kCacheDigestChars + 1);
    wcscpy(launcherState.ownModulePath, L"C:\\apps\\app.exe");
    fakeCacheTree.clear();
    fakeCacheListings.clear();
    fakeNotOwnedByUser.clear();
    fakeCacheAddDirectory(kCache);
    // T: app.exe and lib\x.dll; beside it another directory of the same
    // shape, which a record must never lead the check into.
    for (const std::wstring& top : {kT, kOther}) {
      fakeCacheAddDirectory(top);
      fakeCacheAddFile(top + L"\\app.exe", "MZ program", 100);
      fakeCacheAddDirectory(top + L"\\lib");
      fakeCacheAddFile(top + L"\\lib\\x.dll", "MZ library!", 200);
    }
  }

  // The record that the tree above gets from the writer.
  static CompletionRecordParts soundParts() {
    // Sizes and times repeat what SetUp puts in the tree: "MZ program" is 10 bytes written at 100,
    // "MZ library!" is 11 bytes written at 200. A directory carries 0 for both. Change the two
    // places together, or the sound record stops matching.
    CompletionRecordParts parts;
    parts.digest = kDigest;
    parts.mainName = u"app.exe";
    parts.blocks = {
        {u"", {{u"app.exe", kCompletionKindFile, 10, 100}, {u"lib", kCompletionKindDirectory, 0, 0}}},
        {u"lib", {{u"x.dll", kCompletionKindFile, 11, 200}}},
    };
    return parts;
  }

  // Puts the record into the tree directly, without the writer, so that its bytes can be anything,
  // even none.
  static void install(const std::string& bytes) { fakeCacheAddFile(kRecord, bytes, 300); }

  // Looks through the directories listed since the last SetUp. The backslash in the prefix
  // matters: without it, a neighbour whose name merely begins with T's name would count as inside.
  static bool listedOutsideT() {
    for (const std::wstring& listed : fakeCacheListings) {
      if (listed != kT && listed.rfind(kT + L"\\", 0) != 0) return true;
    }
    return false;
  }
};

TEST_F(CompletionRecord, TheWriterListsTheTreeInTheRecordsLayout) {
  fakeCacheNextWriteTime = 300;
  writeCompletionRecord(kT.c_str(), L"app.exe");
  // Asserted before the lookup below, because operator[] would add an empty entry for a missing
  // record.
  ASSERT_EQ(fakeCacheTree.count(kRecord), 1u);
  // A comparison of whole bytes also fixes the order of blocks and items, and that the writer
  // leaves its own record out.
  EXPECT_EQ(fakeCacheTree[kRecord].bytes, completionRecordBytes(soundParts()));
}

TEST_F(CompletionRecord, WhatTheWriterWroteIsComplete) {
  // A main program below a subdirectory shows that its relative name is joined to T to form the
  // path to start. A check that succeeds also leaves the record's hold set.
  writeCompletionRecord(kT.c_str(), L"lib\\x.dll");
  ASSERT_TRUE(cacheDirectoryIsComplete(kT.c_str()));
  EXPECT_STREQ(launcherState.firstEntryPath, (kT + L"\\lib\\x.dll").c_str());
  EXPECT_NE(launcherState.completionRecordHold, nullptr);
  EXPECT_FALSE(listedOutsideT());
}

TEST_F(CompletionRecord, SoundRecordsPass) {
  struct Case {
    const char* what;
    void (*change)(CompletionRecordParts&);
  };
  // A record need not describe everything on disk. With the last block gone, lib is still named
  // but x.dll is not; with the last item of the first block gone, the lib block stands without an
  // item naming it. The check judges what is recorded and tolerates the rest.
  const Case cases[] = {
      {"as written", [](CompletionRecordParts&) {}},
      {"a directory left unlisted", [](CompletionRecordParts& p) { p.blocks.pop_back(); }},
      {"an empty block", [](CompletionRecordParts& p) { p.blocks[1].items.clear(); }},
      {"files the record does not name", [](CompletionRecordParts& p) { p.blocks[0].items.pop_back(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    CompletionRecordParts parts = soundParts();
    c.change(parts);
    install(completionRecordBytes(parts));
    EXPECT_TRUE(cacheDirectoryIsComplete(kT.c_str()));
  }
}

// Every damaged record makes the directory incomplete (it is then extracted
// afresh), and none leads the check's listings outside T.
TEST_F(CompletionRecord, DamagedRecordsFail) {
  struct Case {
    const char* what;
    // Holds finished bytes and not a change to the parts, since some damage, such as a cut, can
    // only be done after the record is laid out.
    std::string bytes;
  };
  // Damages one part of an otherwise sound record, then lays it out.
  auto with = [](void (*change)(CompletionRecordParts&)) {
    CompletionRecordParts parts = soundParts();
    change(parts);
    return completionRecordBytes(parts);
  };
  std::string sound = completionRecordBytes(soundParts());
  std::string mainUnitsBeyondTheEnd = sound;
  // The main name's unit count directly follows the fixed header. 0x10000 units would take 131072
  // bytes, far more than this record has.
  storeLe(mainUnitsBeyondTheEnd, kCompletionHeaderSize, 0x10000, 4);
  std::string zeroUnitInMain = sound;
  // Skips the four count bytes and the first two-byte unit, reaching the low byte of the second.
  // Its high byte is already zero for 'p', so clearing this one makes the whole unit zero.
  zeroUnitInMain[kCompletionHeaderSize + 4 + 2] = '\0';  // "a\0p.exe"
  // The counts one off are measured against the sound record: three items over all blocks
  // (app.exe, lib, x.dll) and two blocks. Names that climb out or give a drive mostly aim at the
  // directory beside T, whose files have the same sizes and times, so a check that followed them
  // would find everything in order there.
  const Case cases[] = {
      {"another magic", with([](CompletionRecordParts& p) { p.magic = "KOFX"; })},
      {"another version", with([](CompletionRecordParts& p) { p.version = kCompletionVersion + 1; })},
      {"another payload's digest", with([](CompletionRecordParts& p) { p.digest = "0123456789abcdee"; })},
      {"shorter than its fixed fields", sound.substr(0, kCompletionHeaderSize - 1)},
      {"cut off inside the last item", sound.substr(0, sound.size() - 3)},
      {"cut off inside a name", sound.substr(0, kCompletionHeaderSize + 4 + 3)},
      {"one byte too many", sound + '\0'},
      {"an item count beyond the size", with([](CompletionRecordParts& p) { p.itemCountOverride = 0x7FFFFFFF; })},
      {"a block count beyond the size", with([](CompletionRecordParts& p) { p.blockCountOverride = 0x10000000; })},
      {"an item count one too high", with([](CompletionRecordParts& p) { p.itemCountOverride = 4; })},
      {"an item count one too low", with([](CompletionRecordParts& p) { p.itemCountOverride = 2; })},
      {"a block count one too high", with([](CompletionRecordParts& p) { p.blockCountOverride = 3; })},
      {"a main name longer than the record", mainUnitsBeyondTheEnd},
      {"a main name with a zero unit", zeroUnitInMain},
      {"no main name", with([](CompletionRecordParts& p) { p.mainName = u""; })},
      {"a main name climbing out", with([](CompletionRecordParts& p) { p.mainName = u"..\\other\\app.exe"; })},
      {"a main name climbing out by '/'", with([](CompletionRecordParts& p) { p.mainName = u"lib/../../other/app.exe"; })},
      {"a main name on a drive", with([](CompletionRecordParts& p) { p.mainName = u16(L"C:" + kOther.substr(2) + L"\\app.exe"); })},
      {"a main name with a stream", with([](CompletionRecordParts& p) { p.mainName = u"app.exe:payload"; })},
      {"a main name that is a device", with([](CompletionRecordParts& p) { p.mainName = u"NUL"; })},
      {"a main name below a device", with([](CompletionRecordParts& p) { p.mainName = u"lib\\com1.dll\\x"; })},
      {"a block outside T", with([](CompletionRecordParts& p) { p.blocks[1].relative = u"..\\other\\lib"; })},
      {"a block on a drive", with([](CompletionRecordParts& p) { p.blocks[1].relative = u16(kOther + L"\\lib"); })},
      {"a block that is a device", with([](CompletionRecordParts& p) { p.blocks[1].relative = u"CON"; })},
      {"items out of order", with([](CompletionRecordParts& p) {
         // Puts lib before app.exe; both items remain true of the tree, so the order alone is
         // wrong.
         std::swap(p.blocks[0].items[0], p.blocks[0].items[1]);
       })},
      {"an item listed twice", with([](CompletionRecordParts& p) {
         // The copy describes x.dll correctly, so its repetition is what has to fail.
         p.blocks[1].items.push_back(p.blocks[1].items[0]);
       })},
      {"a file of another size", with([](CompletionRecordParts& p) { p.blocks[1].items[0].size = 12; })},
      {"a file of another time", with([](CompletionRecordParts& p) { p.blocks[1].items[0].lastWrite = 201; })},
      {"a file recorded as a directory", with([](CompletionRecordParts& p) {
         // Size and time still match app.exe, which leaves the kind as the only difference.
         p.blocks[0].items[0].kind = kCompletionKindDirectory;
       })},
      {"a file that is not there", with([](CompletionRecordParts& p) {
         // y.dll sorts after x.dll, so the order holds and the absent file decides.
         p.blocks[1].items.push_back({u"y.dll", kCompletionKindFile, 1, 1});
       })},
      {"an empty record", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    install(c.bytes);
    EXPECT_FALSE(cacheDirectoryIsComplete(kT.c_str()));
    EXPECT_FALSE(listedOutsideT());
    // A refused record must not stay held. SetUp cleared the hold, so a value here would come from
    // this check.
    EXPECT_EQ(launcherState.completionRecordHold, nullptr);
  }
}

TEST_F(CompletionRecord, ADirectoryThatIsNotPlainOrNotTheUsersFails) {
  // The same sound record stays installed through all three checks. Each obstacle is taken away
  // before the next is set, so every failure has one cause: the owner of T, then T as a reparse
  // point, then lib as one.
  install(completionRecordBytes(soundParts()));
  fakeNotOwnedByUser.insert(kT);
  EXPECT_FALSE(cacheDirectoryIsComplete(kT.c_str()));
  fakeNotOwnedByUser.clear();
  fakeCacheTree[kT].attributes |= kPlatformAttributeReparsePoint;
  EXPECT_FALSE(cacheDirectoryIsComplete(kT.c_str()));
  fakeCacheTree[kT].attributes = kPlatformAttributeDirectory;
  fakeCacheTree[kT + L"\\lib"].attributes |= kPlatformAttributeReparsePoint;
  EXPECT_FALSE(cacheDirectoryIsComplete(kT.c_str()));
}

// A listed file that the system finds elsewhere when opened without
// following a link (as Wine shows a Unix symbolic link: a plain file with
// the size and times of what it leads to, here a copy whose times were
// set, so changed after its last write) fails; the files are judged
// against where T itself is found, letter case aside. A file unchanged
// since its last write is not asked where it is.
TEST_F(CompletionRecord, AFileFoundElsewhereThanItsOwnPathFails) {
  // On another drive, so that no file path below T matches it by accident.
  const std::wstring moved = L"D:\\moved\\app-0123456789abcdef";
  struct Case {
    const char* what;
    // From a path in the tree to the place where the system finds it. Paths left out keep their
    // own.
    std::map<std::wstring, std::wstring> finalPaths;
    bool complete;
  };
  const Case cases[] = {
      {"every file at its own path", {}, true},
      {"the main program a link to the copy beside T", {{kT + L"\\app.exe", kOther + L"\\app.exe"}}, false},
      {"a file below a link to a file outside", {{kT + L"\\lib\\x.dll", L"C:\\outside\\x.dll"}}, false},
      {"a file a link to another file of T", {{kT + L"\\lib\\x.dll", kT + L"\\app.exe"}}, false},
      {"a file found at its path in other letter case", {{kT + L"\\lib\\x.dll", kT + L"\\LIB\\X.DLL"}}, true},
      {"T found elsewhere, its files below it there",
       {{kT, moved}, {kT + L"\\app.exe", moved + L"\\app.exe"}, {kT + L"\\lib\\x.dll", moved + L"\\lib\\x.dll"}},
       true},
      {"T found elsewhere, a file at T's own path", {{kT, moved}, {kT + L"\\app.exe", moved + L"\\app.exe"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    install(completionRecordBytes(soundParts()));
    // Final paths are asked only of files changed since their last write. Without this mark the
    // cases expected to fail would pass.
    for (auto& [path, item] : fakeCacheTree) {
      if (path.rfind(kT + L"\\", 0) == 0) item.changedSinceWrite = true;
    }
    // When T is found at D:\moved, app.exe must be found below that directory too. This is why the
    // last case fails: x.dll is still found below T's old path, although that is the path it was
    // listed under.
    for (const auto& [path, finalPath] : c.finalPaths) fakeCacheTree[path].finalPath = finalPath;
    EXPECT_EQ(cacheDirectoryIsComplete(kT.c_str()), c.complete);
  }
  // Unchanged since its last write, the same link is taken as the file:
  // no program can make a file of that time afresh.
  SetUp();
  install(completionRecordBytes(soundParts()));
  // The same link as in the second case above, which fails there only because the file is marked
  // as changed.
  fakeCacheTree[kT + L"\\app.exe"].finalPath = kOther + L"\\app.exe";
  EXPECT_TRUE(cacheDirectoryIsComplete(kT.c_str()));
}

TEST_F(CompletionRecord, ARecordLargerThanTheLimitIsNotRead) {
  std::string bytes = completionRecordBytes(soundParts());
  install(bytes);
  // Grows the stored file to one byte past the limit, keeping the sound record at its start and
  // filling up with zeros.
  fakeCacheTree[kRecord].bytes.resize(kCompletionRecordMaxBytes + 1);
  EXPECT_FALSE(cacheDirectoryIsComplete(kT.c_str()));
}

}  // namespace
