// deleteTree, deleteFileEntry and moveEntry over the fake file system:
// what one walk deletes, what it passes over, and that nothing outside the
// directory it was given is ever deleted, also while the tree changes under it.
#include "launcher/child/tree_deletion.h"
#include "tests/unit/child/child_fixture.h"

namespace {

const std::wstring kTarget = L"C:\\Temp\\onefile_1_2";
const std::wstring kOutside = L"C:\\Users\\me\\Documents";

class TreeDeletion : public ChildTest {
 protected:
  void SetUp() override {
    ChildTest::SetUp();
    fakeTreeAdd(kOutside + L"\\report.docx", readOnly(0x20));
    fakeTreeAdd(kOutside + L"\\notes\\a.txt");
  }
  void TearDown() override {
    EXPECT_EQ(fakeTreeBelow(kOutside), (std::vector<std::wstring>{kOutside, kOutside + L"\\notes",
                                                                    kOutside + L"\\notes\\a.txt",
                                                                    kOutside + L"\\report.docx"}))
        << "outside the target";
    EXPECT_EQ(fakeTree.at(kOutside + L"\\report.docx").attributes, 0x21u) << "its attributes untouched";
    // Every path a call was given lies below the target's parent, in full.
    for (const auto& call : fakeCalls().calls()) {
      if (call.name != "platformOpenEntry" && call.name != "platformDeleteByReplacing") continue;
      std::wstring path = call.text.compare(0, 4, L"\\\\?\\") == 0 ? call.text.substr(4) : call.text;
      EXPECT_EQ(path.compare(0, 7, L"C:\\Temp"), 0) << call.name << " " << call.text;
    }
    ChildTest::TearDown();
  }
  static FakeEntry readOnly(uint32_t attributes) {
    FakeEntry entry;
    entry.attributes = attributes | 0x1;
    return entry;
  }
  static FakeEntry unixLink(const std::wstring& to) {
    FakeEntry entry;
    entry.unixLinkTo = to;
    return entry;
  }
  static FakeEntry windowsLink(uint32_t attributes) {
    FakeEntry entry;
    entry.attributes = attributes | 0x400;
    return entry;
  }
  // The paths the walk opened, without the long-path prefix.
  static std::vector<std::wstring> opened() {
    std::vector<std::wstring> paths;
    for (const auto& call : fakeCalls().calls("platformOpenEntry")) {
      paths.push_back(call.text.compare(0, 4, L"\\\\?\\") == 0 ? call.text.substr(4) : call.text);
    }
    return paths;
  }
};

// Read-only entries are cleared through their handle, then deleted through
// it; a read-only directory before its entries are.
TEST_F(TreeDeletion, DeletesATreeWithReadOnlyFilesAndDirectories) {
  fakeTreeAdd(kTarget + L"\\app.exe");
  fakeTreeAdd(kTarget + L"\\data\\config.ini", readOnly(0x20));
  fakeTreeAdd(kTarget + L"\\locked", readOnly(0x10));
  fakeTreeAdd(kTarget + L"\\locked\\inner.txt", readOnly(0x20));
  fakeTreeAdd(kTarget + L"\\locked\\deeper\\x.bin");
  EXPECT_TRUE(deleteTree(kTarget.c_str()));
  EXPECT_TRUE(fakeTreeBelow(kTarget).empty());
  std::vector<std::wstring> cleared;
  for (const auto& call : fakeCalls().calls("platformClearReadOnly")) cleared.push_back(call.text);
  EXPECT_EQ(cleared, (std::vector<std::wstring>{kTarget + L"\\data\\config.ini", kTarget + L"\\locked",
                                                kTarget + L"\\locked\\inner.txt"}));
  // Deleted through the handles that were checked: as many deletions as
  // entries, each on a path the walk built from the target's final path.
  EXPECT_EQ(fakeCalls().calls("platformDeleteThroughHandle").size(), 8u);
  EXPECT_EQ(fakeCalls().calls("platformOpenEntry").size(), 9u) << "the parent, the target and its 7 entries";
}

// Links of both kinds and both systems: a Windows link (file or directory)
// is opened as itself and deleted; a Unix link to a file, which every
// handle opens on its destination, loses its name to a file of the walk's
// own; a Unix link to a directory cannot be removed under Wine and stays,
// with the directory above it. No link is ever entered or followed.
TEST_F(TreeDeletion, RemovesLinksWithoutFollowingThem) {
  for (bool unixDirectoryLink : {false, true}) {
    fakeCalls().clear();
    fakeTreeAdd(kTarget + L"\\app.exe");
    fakeTreeAdd(kTarget + L"\\lib\\file-link", windowsLink(0x20));
    fakeTreeAdd(kTarget + L"\\lib\\deep\\junction", windowsLink(0x10));
    fakeTreeAdd(kTarget + L"\\lib\\deep\\notes.txt");
    fakeTreeAdd(kTarget + L"\\wine-link.txt", unixLink(kOutside + L"\\report.docx"));
    if (unixDirectoryLink) fakeTreeAdd(kTarget + L"\\lib\\wine-dir", unixLink(kOutside + L"\\notes"));
    EXPECT_EQ(deleteTree(kTarget.c_str()), !unixDirectoryLink);
    std::vector<std::wstring> left = unixDirectoryLink ? std::vector<std::wstring>{kTarget, kTarget + L"\\lib",
                                                                                    kTarget + L"\\lib\\wine-dir"}
                                                       : std::vector<std::wstring>{};
    EXPECT_EQ(fakeTreeBelow(kTarget), left);
    std::vector<std::wstring> replaced;
    for (const auto& call : fakeCalls().calls("platformDeleteByReplacing")) replaced.push_back(call.text);
    EXPECT_EQ(replaced, std::vector<std::wstring>{kTarget + L"\\wine-link.txt"});
    for (const auto& call : fakeCalls().calls("platformListOpenDirectory")) {
      EXPECT_EQ(call.text.compare(0, kTarget.size(), kTarget), 0) << "listed " << call.text;
      EXPECT_NE(call.text, kTarget + L"\\lib\\deep\\junction");
    }
    TearDown();
    fakeTreeReset();
    SetUp();
  }
}

// A file in use is passed over: everything else goes, and the directories
// above it stay for a later walk, which removes them once it is closed.
TEST_F(TreeDeletion, GoesOnPastAnEntryItCannotDelete) {
  FakeEntry held;
  held.busyOpens = 1;
  fakeTreeAdd(kTarget + L"\\a.dll");
  fakeTreeAdd(kTarget + L"\\bin\\held.exe", held);
  fakeTreeAdd(kTarget + L"\\bin\\z.dll");
  fakeTreeAdd(kTarget + L"\\z\\last.txt");
  EXPECT_FALSE(deleteTree(kTarget.c_str()));
  EXPECT_EQ(fakeTreeBelow(kTarget), (std::vector<std::wstring>{kTarget, kTarget + L"\\bin", kTarget + L"\\bin\\held.exe"}));
  EXPECT_TRUE(deleteTree(kTarget.c_str()));
  EXPECT_TRUE(fakeTreeBelow(kTarget).empty());
}

// A branch whose path would not fit the walk's buffer is left whole; its
// neighbours go. No path is ever cut to fit.
TEST_F(TreeDeletion, LeavesABranchThatWouldNotFitTheBuffer) {
  // "\\?\" and the target's path, then levels of 250-unit names: the last
  // level's name takes the path past kPlatformFinalPathCapacity.
  std::wstring deep = kTarget;
  while (deep.size() + 4 + 251 < kPlatformFinalPathCapacity) deep += L"\\" + std::wstring(250, L'd');
  std::wstring fits = deep + L"\\" + std::wstring(kPlatformFinalPathCapacity - 6 - deep.size(), L'f');
  std::wstring tooLong = deep + L"\\" + std::wstring(kPlatformFinalPathCapacity - 5 - deep.size(), L'g');
  fakeTreeAdd(fits);
  fakeTreeAdd(tooLong);
  fakeTreeAdd(kTarget + L"\\neighbour.txt");
  EXPECT_FALSE(deleteTree(kTarget.c_str()));
  EXPECT_EQ(fakeTree.count(fits), 0u) << "a path of the buffer's whole capacity is deleted";
  EXPECT_EQ(fakeTree.count(tooLong), 1u);
  EXPECT_EQ(fakeTree.count(kTarget + L"\\neighbour.txt"), 0u);
  for (const auto& path : opened()) EXPECT_NE(path.back(), L'g') << "no cut path opened";
}

// Names that are not one component below the directory are never joined to
// a path: a listing cannot lead the walk out of the tree.
TEST_F(TreeDeletion, NeverBuildsAPathThatLeavesTheDirectory) {
  fakeTreeAdd(kTarget + L"\\..");
  fakeTreeAdd(kTarget + L"\\.");
  fakeTreeAdd(kTarget + L"\\stream:x");
  fakeTreeAdd(kTarget + L"\\ok.txt");
  EXPECT_FALSE(deleteTree(kTarget.c_str()));
  EXPECT_EQ(opened(), (std::vector<std::wstring>{L"C:\\Temp", kTarget, kTarget + L"\\ok.txt"}));
}

// A target that is a link itself is never walked: a Windows link goes as a
// link; a Unix link, or a directory moved there from elsewhere, is found at
// another final path and left.
TEST_F(TreeDeletion, NeverWalksATargetFoundElsewhere) {
  fakeTreeAdd(kTarget, unixLink(kOutside));
  EXPECT_FALSE(deleteTree(kTarget.c_str()));
  EXPECT_EQ(fakeTree.count(kTarget), 1u);
  EXPECT_TRUE(fakeCalls().calls("platformListOpenDirectory").empty());
  fakeTreeReset();
  SetUp();
  fakeTreeAdd(kTarget, windowsLink(0x10));
  EXPECT_TRUE(deleteTree(kTarget.c_str()));
  EXPECT_EQ(fakeTree.count(kTarget), 0u);
  EXPECT_TRUE(fakeCalls().calls("platformListOpenDirectory").empty());
}

TEST_F(TreeDeletion, RefusesEmptyRelativeAndOverlongPaths) {
  fakeTreeAdd(L"C:\\x\\y");
  for (const std::wstring& path : {std::wstring(), std::wstring(L"x\\y"), std::wstring(L"\\x\\y"),
                                   std::wstring(L"C:y"), std::wstring(L"C:\\"), std::wstring(4096, L'a')}) {
    fakeCalls().clear();
    EXPECT_FALSE(deleteTree(path.c_str())) << path.size();
    EXPECT_NE(deleteFileEntry(path.c_str()), 0u);
    EXPECT_TRUE(fakeCalls().calls().empty()) << "no call for a path of " << path.size() << " units";
  }
}

// A racer renames a link to an outside file over a file of the tree: before
// the walk opens the file (the handle then reaches the outside file, found
// elsewhere), or after the handle was checked (the deletion then goes with
// the entry the handle was opened on). Either way the outside file stays.
TEST_F(TreeDeletion, ALinkSwappedInDuringTheWalkIsNeverFollowed) {
  for (const char* moment : {"platformListOpenDirectory", "platformHandleFinalPath", "platformDeleteThroughHandle"}) {
    fakeTreeAdd(kTarget + L"\\app.exe");
    fakeTreeAdd(kTarget + L"\\data.bin");
    bool swapped = false;
    fakeTreeObserver = [&](const std::string& call, const std::wstring& path) {
      if (swapped || call != moment) return;
      if (call != "platformListOpenDirectory" && path != kTarget + L"\\data.bin") return;
      swapped = true;
      fakeTreeAdd(kTarget + L"\\data.bin", unixLink(kOutside + L"\\report.docx"));
    };
    deleteTree(kTarget.c_str());
    deleteTree(kTarget.c_str());  // a retry
    EXPECT_TRUE(swapped) << moment;
    EXPECT_TRUE(fakeTreeBelow(kTarget).empty()) << moment;
    TearDown();
    fakeTreeReset();
    SetUp();
  }
}

TEST_F(TreeDeletion, DeletesOneFileOrItsLinkButNoDirectory) {
  fakeTreeAdd(kTarget + L"\\record.bin", readOnly(0x20));
  fakeTreeAdd(kTarget + L"\\link.bin", unixLink(kOutside + L"\\report.docx"));
  fakeTreeAddDirectory(kTarget + L"\\dir");
  FakeEntry held;
  held.busyOpens = 1;
  fakeTreeAdd(kTarget + L"\\held.bin", held);
  EXPECT_EQ(deleteFileEntry((kTarget + L"\\record.bin").c_str()), 0u);
  EXPECT_EQ(deleteFileEntry((kTarget + L"\\link.bin").c_str()), 0u);
  EXPECT_NE(deleteFileEntry((kTarget + L"\\dir").c_str()), 0u);
  EXPECT_EQ(deleteFileEntry((kTarget + L"\\held.bin").c_str()), 32u);
  EXPECT_EQ(deleteFileEntry((kTarget + L"\\absent.bin").c_str()), 2u);
  EXPECT_EQ(fakeTreeBelow(kTarget), (std::vector<std::wstring>{kTarget, kTarget + L"\\dir", kTarget + L"\\held.bin"}));
}

// A directory or file is moved through its handle; a link in its place is
// never moved (Wine would move what it leads to).
TEST_F(TreeDeletion, MovesADirectoryOrAFileButNeverALink) {
  const std::wstring cache = L"C:\\Temp\\app-0123456789abcdef";
  fakeTreeAdd(cache + L"\\app.exe");
  EXPECT_EQ(moveEntry(cache.c_str(), (cache + L".old-1-2").c_str()), 0u);
  EXPECT_EQ(fakeTreeBelow(cache + L".old-1-2"), (std::vector<std::wstring>{cache + L".old-1-2",
                                                                           cache + L".old-1-2\\app.exe"}));
  EXPECT_EQ(moveEntry((cache + L".old-1-2").c_str(), L"C:\\Temp\\onefile_1_2"), 0u);
  fakeTreeAdd(cache, unixLink(kOutside));
  EXPECT_NE(moveEntry(cache.c_str(), (cache + L".old-3-4").c_str()), 0u);
  fakeTreeAdd(cache + L"x");
  EXPECT_EQ(moveEntry((cache + L"x").c_str(), (cache + L".old-5-6").c_str()), 0u);
  EXPECT_EQ(fakeTree.count(cache + L".old-3-4"), 0u);
  EXPECT_EQ(fakeTree.count(cache + L".old-5-6"), 1u);
  EXPECT_EQ(moveEntry(kTarget.c_str(), (cache + L".old-5-6").c_str()), 183u) << "never replaces";
}

}  // namespace
