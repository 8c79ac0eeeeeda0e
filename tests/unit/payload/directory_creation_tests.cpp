// Directory creation against a fake directory adapter that records every
// CreateDirectoryW and behaves like a file system of directories; the
// profile directory comes from a fake shell folder, C:\Users\tester.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/shared/launcher_state.h"
#include "launcher/extraction/directory_creation.h"
#include "tests/fakes/platform_fakes.h"
#include "tests/harness/scratch.h"

namespace {

using Calls = std::vector<std::wstring>;

class DirectoryCreation : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fresh list for each test; the old copies are simply left behind.
    launcherState.rememberedDirectoryCount = 0;
    fakeProfileFolder = L"C:\\Users\\tester\\";
    fakeProfileFolderFails = false;
    fakeExistingDirectories = {L"D:\\Out"};
    fakeCreateDirectoryCalls.clear();
    fakePoisonPrefix.clear();
    fakeDuplicateTextFails = false;
  }
  Calls takeCalls() {
    Calls calls = fakeCreateDirectoryCalls;
    fakeCreateDirectoryCalls.clear();
    return calls;
  }
  std::vector<std::wstring> remembered() {
    return {launcherState.rememberedDirectories,
            launcherState.rememberedDirectories + launcherState.rememberedDirectoryCount};
  }
};

using DirectoryCreationDeathTest = DirectoryCreation;

TEST_F(DirectoryCreation, WorkedExampleTriesBottomUpThenMakesTopDown) {
  createParentDirectories(L"D:\\Out\\T\\lib\\pkg\\m.dat");
  EXPECT_EQ(takeCalls(), (Calls{L"D:\\Out\\T\\lib\\pkg", L"D:\\Out\\T\\lib", L"D:\\Out\\T",
                                L"D:\\Out\\T\\lib", L"D:\\Out\\T\\lib\\pkg"}));
  EXPECT_EQ(remembered(), (std::vector<std::wstring>{L"C:\\Users\\tester", L"D:\\Out\\T",
                                                     L"D:\\Out\\T\\lib",
                                                     L"D:\\Out\\T\\lib\\pkg"}));
  // A later entry in the same directory makes no system call.
  createParentDirectories(L"D:\\Out\\T\\lib\\pkg\\n.dat");
  EXPECT_TRUE(takeCalls().empty());
  // A sibling directory needs one call: its parent is remembered.
  createParentDirectories(L"D:\\Out\\T\\lib\\other\\o.dat");
  EXPECT_EQ(takeCalls(), (Calls{L"D:\\Out\\T\\lib\\other"}));
}

TEST_F(DirectoryCreation, ProfileDirectoryAndDrivesNeedNoSystemCall) {
  // The profile directory is not in the fake file system: it is not tested.
  EXPECT_TRUE(createDirectoryCached(L"C:\\Users\\tester"));
  EXPECT_TRUE(createDirectoryCached(L"D:"));
  EXPECT_TRUE(createDirectoryCached(L"c:"));
  EXPECT_TRUE(takeCalls().empty());
  EXPECT_EQ(remembered(), (std::vector<std::wstring>{L"C:\\Users\\tester"}));
  // A drive root with its backslash, and a longer name with a colon, do.
  createDirectoryCached(L"D:\\");
  createDirectoryCached(L"D:x");
  EXPECT_EQ(takeCalls(), (Calls{L"D:\\", L"D:x"}));
  // Below the profile directory the search stops at it.
  createParentDirectories(L"C:\\Users\\tester\\new\\f.txt");
  EXPECT_EQ(takeCalls(), (Calls{L"C:\\Users\\tester\\new", L"C:\\Users\\tester\\new"}));
}

TEST_F(DirectoryCreation, ExistingDirectoryCountsAsMadeAndIsRemembered) {
  fakeExistingDirectories.insert(L"D:\\Out\\Old");
  EXPECT_TRUE(createDirectoryCached(L"D:\\Out\\Old"));
  EXPECT_TRUE(createDirectoryCached(L"D:\\Out\\Old"));
  EXPECT_EQ(takeCalls(), (Calls{L"D:\\Out\\Old"}));
}

TEST_F(DirectoryCreation, RefusedDirectoryIsFalseAndNotRemembered) {
  EXPECT_FALSE(createDirectoryCached(L"E:\\missing\\x"));
  EXPECT_FALSE(createDirectoryCached(L"E:\\missing\\x"));
  EXPECT_EQ(takeCalls().size(), 2u);
  EXPECT_EQ(remembered().size(), 1u);
  // Where the top cannot be made either, every level is tried twice and the
  // search stops at the first unit.
  createParentDirectories(L"Q\\a\\f");
  EXPECT_EQ(takeCalls(), (Calls{L"Q\\a", L"Q", L"Q", L"Q\\a"}));
}

TEST_F(DirectoryCreation, PathsCompareWithLetterCase) {
  EXPECT_TRUE(createDirectoryCached(L"D:\\Out\\A"));
  EXPECT_TRUE(createDirectoryCached(L"d:\\out\\a"));
  EXPECT_TRUE(createDirectoryCached(L"D:\\Out\\A"));
  EXPECT_EQ(takeCalls(), (Calls{L"D:\\Out\\A", L"d:\\out\\a"}));
}

TEST_F(DirectoryCreation, ForwardSlashIsNoSeparator) {
  createParentDirectories(L"D:\\Out\\T\\a/b/c.txt");
  EXPECT_EQ(takeCalls(), (Calls{L"D:\\Out\\T"}));
}

TEST_F(DirectoryCreation, FullListMakesButNoLongerRemembers) {
  for (int i = 1; i < 1024; ++i) {
    ASSERT_TRUE(createDirectoryCached((L"D:\\Out\\d" + std::to_wstring(i)).c_str()));
  }
  ASSERT_EQ(launcherState.rememberedDirectoryCount, 1024);
  takeCalls();
  EXPECT_TRUE(createDirectoryCached(L"D:\\Out\\late"));
  EXPECT_TRUE(createDirectoryCached(L"D:\\Out\\late"));
  EXPECT_EQ(takeCalls(), (Calls{L"D:\\Out\\late", L"D:\\Out\\late"}));
  EXPECT_EQ(launcherState.rememberedDirectoryCount, 1024);
  // What was remembered before still needs no call.
  EXPECT_TRUE(createDirectoryCached(L"D:\\Out\\d1023"));
  EXPECT_TRUE(takeCalls().empty());
}

TEST_F(DirectoryCreation, CopyThatCannotBeAllocatedIsNotRemembered) {
  fakeDuplicateTextFails = true;
  EXPECT_TRUE(createDirectoryCached(L"D:\\Out\\A"));
  EXPECT_TRUE(createDirectoryCached(L"D:\\Out\\A"));
  EXPECT_EQ(takeCalls(), (Calls{L"D:\\Out\\A", L"D:\\Out\\A"}));
  EXPECT_EQ(launcherState.rememberedDirectoryCount, 0);
  // Once copies can be made again, the list starts as always.
  fakeDuplicateTextFails = false;
  EXPECT_TRUE(createDirectoryCached(L"D:\\Out\\A"));
  EXPECT_TRUE(createDirectoryCached(L"D:\\Out\\A"));
  EXPECT_EQ(takeCalls(), (Calls{L"D:\\Out\\A"}));
  EXPECT_EQ(remembered(), (std::vector<std::wstring>{L"C:\\Users\\tester", L"D:\\Out\\A"}));
}

TEST_F(DirectoryCreation, DeepNestingMakesEveryLevelTopDown) {
  std::wstring path = L"D:\\Out";
  std::vector<std::wstring> levels;
  for (int i = 0; i < 1500; ++i) {
    path += L"\\a";
    levels.push_back(path);
  }
  createParentDirectories((path + L"\\f").c_str());
  Calls calls = takeCalls();
  // 1499 failed attempts from the bottom, the top made, 1499 made again.
  ASSERT_EQ(calls.size(), 2u * levels.size() - 1);
  for (size_t i = 0; i < levels.size(); ++i) {
    EXPECT_EQ(calls[levels.size() - 1 - i], levels[i]);
    EXPECT_EQ(calls[levels.size() - 1 + i], levels[i]);
    EXPECT_EQ(fakeExistingDirectories.count(levels[i]), 1u);
  }
}

TEST_F(DirectoryCreationDeathTest, UnexpandableProfileDirectoryIsTheExpansionReport) {
  fakeProfileFolderFails = true;
  EXPECT_EXIT(createDirectoryCached(L"D:\\Out\\x"), ::testing::ExitedWithCode(3),
              "Error, couldn't runtime expand spec '\\{HOME\\}'\\.");
}

TEST_F(DirectoryCreationDeathTest, PathThatDoesNotFitAborts) {
  std::wstring fits = L"D:\\Out\\" + std::wstring(4095 - 7, L'x');
  createParentDirectories(fits.c_str());
  EXPECT_EQ(takeCalls(), (Calls{L"D:\\Out"}));
  EXPECT_EXIT(createParentDirectories((fits + L"y").c_str()), ::testing::ExitedWithCode(3), "");
}

}  // namespace
