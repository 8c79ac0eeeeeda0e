// cleanupExtraction and consoleControlHandler: which calls they make, how
// often the deletion is tried, and what list the shell is given.
#include "child/cleanup.h"
#include "child/child_handle.h"
#include "child/console_control.h"
#include "tests/unit/child/child_fixture.h"

namespace {

using Cleanup = ChildTest;

TEST_F(Cleanup, WithNoChildAndNoDeletionMakesNoCallAtAll) {
  wcscpy(launcherState.targetDirectory, L"C:\\Temp\\onefile_1_2");
  cleanupExtraction();
  EXPECT_TRUE(fakeCalls().calls().empty()) << fakeCalls().calls().front().name;
}

// Attempts, attribute reads and pauses for a directory that is gone after
// attempt m (0: absent from the start; 1000: never removable).
TEST_F(Cleanup, TriesAgainUntilTheDirectoryIsGoneAtMost20Times) {
  struct Case {
    uint32_t goneAfter;
    std::string sequence;
  };
  std::vector<Case> cases = {{0, "DA"}, {1, "DA"}, {2, "DAPDA"}, {3, "DAPDAPDA"}};
  for (uint32_t m = 4; m <= 20; ++m) {
    std::string sequence = "D";
    for (uint32_t i = 1; i < m; ++i) sequence += "APD";
    cases.push_back({m, sequence + "A"});
  }
  std::string never = "D";
  for (int i = 0; i < 20; ++i) never += "APD";
  cases.push_back({21, never});  // gone only after the 21st attempt: not looked at again
  cases.push_back({1000, never});
  for (const auto& c : cases) {
    fakeCalls().clear();
    fakeTreeReset({c.goneAfter, 0});
    setTarget(L"C:\\Temp\\onefile_1_2");
    cleanupExtraction();
    EXPECT_EQ(deletionSequence(), c.sequence) << "gone after attempt " << c.goneAfter;
    for (const auto& pause : fakeCalls().calls("platformPause")) EXPECT_EQ(pause.value, 100u);
    for (const auto& read : fakeCalls().calls("platformFileAttributes")) {
      EXPECT_EQ(read.text, L"C:\\Temp\\onefile_1_2");
    }
  }
}

TEST_F(Cleanup, StopsWhenThePathIsNoLongerADirectory) {
  for (uint32_t k : {1u, 2u, 7u}) {
    fakeCalls().clear();
    fakeTreeReset({1000, k});
    setTarget(L"C:\\Temp\\onefile_1_2");
    cleanupExtraction();
    std::string expected = "D";
    for (uint32_t i = 1; i < k; ++i) expected += "APD";
    EXPECT_EQ(deletionSequence(), expected + "A") << "a file after attempt " << k;
  }
}

// The storage past the terminator holds another path, as expansion can leave
// it: the shell must still be given the target directory alone.
TEST_F(Cleanup, GivesTheShellTheTargetAloneEndedByTwoNuls) {
  for (size_t length : {1u, 19u, 4000u, 4095u}) {
    fakeCalls().clear();
    fakeTreeReset({1, 0});
    std::wstring target = L"C:\\Temp\\onefile_1_2";
    target.resize(length, L'x');
    for (size_t i = 0; i < kPathCapacity; ++i) launcherState.targetDirectory[i] = L'J';
    target.copy(launcherState.targetDirectory, length);
    launcherState.targetDirectory[length] = L'\0';  // junk follows, up to the end
    launcherState.deleteTargetDirectory = true;
    launcherState.targetDirectoryCreated = true;
    cleanupExtraction();
    auto attempts = fakeCalls().calls("platformDeleteTree");
    ASSERT_EQ(attempts.size(), 1u) << length;
    EXPECT_EQ(attempts[0].text, target + L'\0' + L'\0') << "length " << length;
    auto reads = fakeCalls().calls("platformFileAttributes");
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].text, target);
  }
}

TEST_F(Cleanup, AnEmptyOrUnterminatedTargetDeletesNothing) {
  launcherState.deleteTargetDirectory = true;
  launcherState.targetDirectoryCreated = true;
  cleanupExtraction();
  EXPECT_EQ(deletionSequence(), "");
  wmemset(launcherState.targetDirectory, L'x', kPathCapacity);
  cleanupExtraction();
  EXPECT_EQ(deletionSequence(), "");
}

// Extraction has begun, but this launch has not made the target directory
// (its first entry is still being read, or the name was taken): whatever
// stands under that name is someone else's and is left alone.
TEST_F(Cleanup, NothingIsDeletedUntilThisLaunchHasMadeTheTarget) {
  setTarget(L"C:\\Temp\\onefile_1_2");
  launcherState.targetDirectoryCreated = false;
  fakeTreeReset({1, 0});
  cleanupExtraction();
  EXPECT_EQ(deletionSequence(), "");
  launcherState.targetDirectoryCreated = true;
  cleanupExtraction();
  EXPECT_EQ(deletionSequence(), "DA");
}

// The tree below the target as the listing shows it: files, a file link
// that Windows lists as a reparse point, one that Wine lists as a plain
// file (found elsewhere: fakeTree's fileLinks), directories, and directory
// links at two depths, one of which leads to a directory that must never be
// listed.
FakeListingScript treeWithLinks(const std::wstring& target) {
  FakeListingScript script;
  script.directories[target] = {{L"app.exe", 0x20}, {L"lib", 0x10}, {L"out", 0x410}, {L"wine-link.txt", 0x20}};
  script.directories[target + L"\\lib"] = {{L"deep", 0x10}, {L"file-link", 0x420}};
  script.directories[target + L"\\lib\\deep"] = {{L"also-out", 0x410}, {L"notes.txt", 0x20}};
  script.directories[target + L"\\out"] = {{L"precious", 0x20}};
  return script;
}

FakeTreeScript treeScript(uint32_t goneAfter, const std::wstring& target) {
  FakeTreeScript script;
  script.goneAfter = goneAfter;
  script.fileLinks = {target + L"\\wine-link.txt"};
  return script;
}

// The removals and listings and deletion attempts, in order.
std::vector<std::wstring> walkAndDeletion() {
  std::vector<std::wstring> sequence;
  for (const auto& call : fakeCalls().calls()) {
    if (call.name == "platformRemoveDirectory") sequence.push_back(L"remove " + call.text);
    if (call.name == "platformDeleteFileEntry") {
      sequence.push_back((call.value != 0 ? L"unlink by replacing " : L"unlink ") + call.text);
    }
    if (call.name == "platformListFirst") sequence.push_back(L"list " + call.text);
    if (call.name == "platformDeleteTree") sequence.push_back(L"delete");
  }
  return sequence;
}

TEST_F(Cleanup, LinksAreRemovedWithoutBeingFollowedBeforeTheShellDeletes) {
  const std::wstring t = L"C:\\Temp\\onefile_1_2";
  setTarget(t);
  fakeListingReset(treeWithLinks(t));
  fakeTreeReset(treeScript(1, t));
  cleanupExtraction();
  EXPECT_EQ(walkAndDeletion(),
            (std::vector<std::wstring>{L"list " + t, L"list " + t + L"\\lib", L"list " + t + L"\\lib\\deep",
                                       L"remove " + t + L"\\lib\\deep\\also-out",
                                       L"unlink " + t + L"\\lib\\file-link", L"remove " + t + L"\\out",
                                       L"unlink by replacing " + t + L"\\wine-link.txt", L"delete"}));
  EXPECT_EQ(fakeCalls().calls("platformListFirst").size(), fakeCalls().calls("platformListClose").size());
  // Each plain file is compared with its directory's own final path, taken
  // again for a directory whose files follow a subdirectory's.
  std::vector<std::wstring> finals;
  for (const auto& call : fakeCalls().calls("platformFinalPath")) finals.push_back(call.text);
  EXPECT_EQ(finals, (std::vector<std::wstring>{t, t + L"\\app.exe", t + L"\\lib\\deep",
                                               t + L"\\lib\\deep\\notes.txt", t, t + L"\\wine-link.txt"}));
}

// Where a link cannot be removed (under Wine no directory link can), the
// shell is never asked: the directory stays, and nothing outside it is
// touched. Without the link the same directory is deleted as always.
TEST_F(Cleanup, ALinkThatCannotBeRemovedKeepsTheShellAway) {
  const std::wstring t = L"C:\\Temp\\onefile_1_2";
  for (bool fileLink : {false, true}) {
    fakeCalls().clear();
    setTarget(t);
    FakeListingScript script = treeWithLinks(t);
    FakeTreeScript tree = treeScript(1000, t);
    if (fileLink) {
      script.directories[t + L"\\lib\\deep"] = {{L"notes.txt", 0x20}};
      tree.unremovableFileLinks = {t + L"\\lib\\file-link"};
    } else {
      script.unremovable = {t + L"\\lib\\deep\\also-out"};
    }
    fakeListingReset(script);
    fakeTreeReset(tree);
    cleanupExtraction();
    EXPECT_EQ(deletionSequence(), "") << fileLink;
    EXPECT_EQ(fakeCalls().calls("platformRemoveDirectory").size() + fakeCalls().calls("platformDeleteFileEntry").size(),
              1u)
        << "the walk stops at the first";
    fakeCalls().clear();
    fakeListingReset({});
    cleanupExtraction();
    EXPECT_EQ(deletionSequence().substr(0, 4), "DAPD");
  }
}

TEST_F(Cleanup, ChildStageWithoutDeletionBeforeExtraction) {
  PlatformHandle child = fakeProcessCreate();
  childHandleStore(child);
  cleanupExtraction();  // the child never ends: it is ended by force
  auto waits = fakeCalls().calls("platformWaitForProcess");
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0].value, 5000u);
  auto ends = fakeCalls().calls("platformTerminateProcess");
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].value, 0u);
  EXPECT_EQ(deletionSequence(), "");
  // The main thread still holds the handle: the handler did not close it.
  EXPECT_EQ(fakeProcessCloseCount(child), 0u);
  EXPECT_EQ(launcherState.childProcess, child);
}

TEST_F(Cleanup, AChildThatEndsInTimeIsNotEndedByForce) {
  PlatformHandle child = fakeProcessCreate();
  childHandleStore(child);
  fakeProcessEnd(child, 7);
  cleanupExtraction();
  EXPECT_EQ(fakeCalls().calls("platformWaitForProcess").size(), 1u);
  EXPECT_TRUE(fakeCalls().calls("platformTerminateProcess").empty());
}

using ConsoleHandler = ChildTest;

TEST_F(ConsoleHandler, CleansUpForInterruptBreakCloseLogoffShutdownOnlyAndNeverClaims) {
  struct Case {
    uint32_t eventType;
    bool cleansUp;
  };
  for (const Case& c : std::vector<Case>{{0, true}, {1, true}, {2, true}, {3, false}, {4, false},
                                         {5, true}, {6, true}, {7, false}, {8, false},
                                         {0xFFFFFFFFu, false}, {0x80000000u, false}}) {
    fakeCalls().clear();
    fakeTreeReset({0, 0});
    setTarget(L"C:\\Temp\\onefile_1_2");
    EXPECT_EQ(consoleControlHandler(c.eventType), 0) << c.eventType;
    EXPECT_EQ(deletionSequence(), c.cleansUp ? "DA" : "") << "event " << c.eventType;
    if (!c.cleansUp) {
      EXPECT_TRUE(fakeCalls().calls().empty()) << "event " << c.eventType;
    }
  }
}

TEST_F(ConsoleHandler, ReturnsFalseAlsoWhenItEndsAChild) {
  PlatformHandle child = fakeProcessCreate();
  childHandleStore(child);
  setTarget(L"C:\\Temp\\onefile_1_2");
  EXPECT_EQ(consoleControlHandler(2), 0);
  EXPECT_EQ(fakeCalls().calls("platformTerminateProcess").size(), 1u);
  EXPECT_EQ(deletionSequence(), "DA");
}

}  // namespace
