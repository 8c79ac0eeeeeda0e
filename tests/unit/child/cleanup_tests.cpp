// cleanupExtraction and consoleControlHandler: which calls they make, how
// often the deletion is tried, and which path each attempt is given. What one
// attempt deletes is tree_deletion_tests.cpp's.
#include "launcher/child/cleanup.h"
#include "launcher/child/child_handle.h"
#include "launcher/child/console_control.h"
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
    fakeTreeReset();
    fakeTreeTargetGoneAfter(L"C:\\Temp\\onefile_1_2", c.goneAfter);
    setTarget(L"C:\\Temp\\onefile_1_2");
    cleanupExtraction();
    EXPECT_EQ(deletionSequence(), c.sequence) << "gone after attempt " << c.goneAfter;
    for (const auto& pause : fakeCalls().calls("platformPause")) EXPECT_EQ(pause.value, 100u);
    for (const auto& read : fakeCalls().calls("platformFileAttributes")) {
      EXPECT_EQ(read.text, L"C:\\Temp\\onefile_1_2");
    }
  }
}

// From attempt k on, a plain file stands under the target's name: that
// attempt leaves it (it is no directory of this launch's), and the
// attributes then end the repetitions.
TEST_F(Cleanup, StopsWhenThePathIsNoLongerADirectory) {
  const std::wstring t = L"C:\\Temp\\onefile_1_2";
  for (uint32_t k : {1u, 2u, 7u}) {
    fakeCalls().clear();
    fakeTreeReset();
    fakeTreeTargetGoneAfter(t, 1000);
    uint32_t attempts = 0;
    fakeTreeObserver = [&](const std::string& call, const std::wstring& path) {
      if (call != "platformOpenEntry" || path != L"C:\\Temp" || ++attempts != k) return;
      for (const auto& below : fakeTreeBelow(t)) fakeTree.erase(below);
      fakeTreeAdd(t);
    };
    setTarget(t);
    cleanupExtraction();
    std::string expected = "D";
    for (uint32_t i = 1; i < k; ++i) expected += "APD";
    EXPECT_EQ(deletionSequence(), expected + "A") << "a file from attempt " << k;
    EXPECT_EQ(fakeTree.count(t), 1u) << "the file is left";
  }
}

// The storage past the terminator holds another path, as expansion can leave
// it: every call is still given the target directory alone.
TEST_F(Cleanup, UsesTheTargetAloneWhateverFollowsItsTerminator) {
  for (size_t length : {19u, 4000u, 4095u}) {
    fakeCalls().clear();
    fakeTreeReset();
    std::wstring target = L"C:\\Temp\\onefile_1_2";
    target.resize(length, L'x');
    fakeTreeAddDirectory(target);
    for (size_t i = 0; i < kPathCapacity; ++i) launcherState.targetDirectory[i] = L'J';
    target.copy(launcherState.targetDirectory, length);
    launcherState.targetDirectory[length] = L'\0';  // junk follows, up to the end
    launcherState.deleteTargetDirectory = true;
    launcherState.targetDirectoryCreated = true;
    cleanupExtraction();
    EXPECT_EQ(deletionSequence(), "DA") << length;
    EXPECT_EQ(fakeTree.count(target), 0u) << "length " << length;
    for (const auto& call : fakeCalls().calls()) {
      EXPECT_EQ(call.text.find(L'J'), std::wstring::npos) << call.name << " given junk, length " << length;
    }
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
  fakeTreeTargetGoneAfter(L"C:\\Temp\\onefile_1_2", 1);
  cleanupExtraction();
  EXPECT_EQ(deletionSequence(), "");
  launcherState.targetDirectoryCreated = true;
  cleanupExtraction();
  EXPECT_EQ(deletionSequence(), "DA");
}

// A file held open for a while: each attempt deletes what it can and the
// retries remove the rest once the file is free, with the pauses between.
TEST_F(Cleanup, AFileInUseIsRemovedByTheRetryOnceItIsClosed) {
  const std::wstring t = L"C:\\Temp\\onefile_1_2";
  fakeTreeAdd(t + L"\\app.exe");
  fakeTreeAdd(t + L"\\lib\\a.dll");
  FakeEntry busy;
  busy.busyOpens = 2;
  fakeTreeAdd(t + L"\\lib\\held.dat", busy);
  fakeTreeAdd(t + L"\\lib\\z.dll");
  setTarget(t);
  fakeTreeObserver = [&](const std::string& call, const std::wstring& path) {
    if (call != "platformFileAttributes" || fakeCalls().calls("platformFileAttributes").size() != 1) return;
    // After the first attempt: only the held file and the directories above it.
    EXPECT_EQ(fakeTreeBelow(t), (std::vector<std::wstring>{t, t + L"\\lib", t + L"\\lib\\held.dat"}));
  };
  cleanupExtraction();
  EXPECT_EQ(deletionSequence(), "DAPDAPDA");
  EXPECT_TRUE(fakeTreeBelow(t).empty());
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
    fakeTreeReset();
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
