// Collecting an application folder: order, the main program, links,
// special files, empty directories and the names Windows would confuse.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "producer/host/errors.h"
#include "producer/payload/folder_walk.h"
#include "tests/producer/test_support.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::u16string> names(const FolderContents& contents) {
  std::vector<std::u16string> result;
  for (const FolderEntry& entry : contents.entries) result.push_back(entry.name);
  return result;
}

// The message of the ProducerError that walking `folder` throws.
std::string refusal(const std::string& folder, const std::string& main = "") {
  try {
    walkApplicationFolder(folder, main);
  } catch (const ProducerError& error) {
    EXPECT_EQ(error.status(), 2);
    return error.what();
  }
  return "(accepted)";
}

TEST(FolderWalk, MainFirstThenEveryFileSortedByName) {
  ScratchDirectory app;
  writeFile(app / "z.txt", "z");
  writeFile(app / "app.exe", "MZ");
  writeFile(app / "b/c.dll", "ccc");
  writeFile(app / "B2/a", "");
  writeFile(app / "a.txt", "aa");
  FolderContents contents = walkApplicationFolder(app.path(), "");
  EXPECT_EQ(names(contents), (std::vector<std::u16string>{u"app.exe", u"B2\\a", u"a.txt", u"b\\c.dll", u"z.txt"}));
  EXPECT_EQ(contents.totalBytes, 8u);
  EXPECT_EQ(contents.entries[3].size, 3u);
  EXPECT_TRUE(contents.warnings.empty());
}

TEST(FolderWalk, MainGivenWithEitherSeparator) {
  ScratchDirectory app;
  writeFile(app / "bin/tool.exe", "MZ");
  writeFile(app / "bin/other.exe", "MZ");
  writeFile(app / "one.exe", "MZ");
  writeFile(app / "two.exe", "MZ");
  EXPECT_EQ(walkApplicationFolder(app.path(), "bin\\tool.exe").entries[0].name, u"bin\\tool.exe");
  EXPECT_EQ(walkApplicationFolder(app.path(), "./bin/tool.exe").entries[0].name, u"bin\\tool.exe");
  std::string several = refusal(app.path());
  EXPECT_NE(several.find("several .exe files at its top (one.exe, two.exe)"), std::string::npos) << several;
  EXPECT_NE(refusal(app.path(), "bin/missing.exe").find("no such file"), std::string::npos);
  EXPECT_NE(refusal(app.path(), "../one.exe").find("'..'"), std::string::npos);
}

TEST(FolderWalk, NoExeAtTheTopIsAnErrorThatSaysSo) {
  ScratchDirectory app;
  writeFile(app / "bin/app.exe", "MZ");
  EXPECT_NE(refusal(app.path()).find("no .exe at its top"), std::string::npos);
  EXPECT_EQ(walkApplicationFolder(app.path(), "bin/app.exe").entries.size(), 1u);
}

TEST(FolderWalk, LinksInsideAreFollowedUnderTheirOwnNames) {
  ScratchDirectory app;
  writeFile(app / "app.exe", "MZ");
  writeFile(app / "real/data.bin", "12345");
  ASSERT_EQ(symlink("real/data.bin", (app / "alias.bin").c_str()), 0);
  ASSERT_EQ(symlink("real", (app / "linked").c_str()), 0);
  FolderContents contents = walkApplicationFolder(app.path(), "");
  EXPECT_EQ(names(contents),
            (std::vector<std::u16string>{u"app.exe", u"alias.bin", u"linked\\data.bin", u"real\\data.bin"}));
  EXPECT_EQ(contents.entries[1].size, 5u);
}

TEST(FolderWalk, LinksOutsideDanglingOrLoopingAreRefused) {
  ScratchDirectory outside;
  writeFile(outside / "secret", "s");
  {
    ScratchDirectory app;
    writeFile(app / "app.exe", "MZ");
    ASSERT_EQ(symlink((outside / "secret").c_str(), (app / "leak").c_str()), 0);
    std::string message = refusal(app.path());
    EXPECT_NE(message.find(app / "leak"), std::string::npos) << message;
    EXPECT_NE(message.find("outside the application folder"), std::string::npos) << message;
  }
  {
    ScratchDirectory app;
    writeFile(app / "app.exe", "MZ");
    ASSERT_EQ(symlink("nowhere", (app / "dangling").c_str()), 0);
    EXPECT_NE(refusal(app.path()).find("does not exist"), std::string::npos);
  }
  {
    ScratchDirectory app;
    writeFile(app / "app.exe", "MZ");
    writeFile(app / "d/f", "f");
    ASSERT_EQ(symlink("..", (app / "d/up").c_str()), 0);
    EXPECT_NE(refusal(app.path()).find("loops back"), std::string::npos);
  }
}

TEST(FolderWalk, SpecialFilesAreRefused) {
  ScratchDirectory app;
  writeFile(app / "app.exe", "MZ");
  ASSERT_EQ(mkfifo((app / "pipe").c_str(), 0600), 0);
  std::string message = refusal(app.path());
  EXPECT_NE(message.find(app / "pipe"), std::string::npos);
  EXPECT_NE(message.find("special file"), std::string::npos) << message;
}

TEST(FolderWalk, EmptyDirectoriesAreReportedOnceAtTheirTop) {
  ScratchDirectory app;
  writeFile(app / "app.exe", "MZ");
  fs::create_directories(app / "empty/deeper/deepest");
  fs::create_directories(app / "full/hollow");
  writeFile(app / "full/file", "x");
  FolderContents contents = walkApplicationFolder(app.path(), "");
  ASSERT_EQ(contents.warnings.size(), 2u);
  EXPECT_NE(contents.warnings[0].find(app / "empty: empty directory, not carried"), std::string::npos)
      << contents.warnings[0];
  EXPECT_NE(contents.warnings[1].find(app / "full/hollow"), std::string::npos) << contents.warnings[1];
  EXPECT_EQ(contents.entries.size(), 2u);
}

TEST(FolderWalk, NamesWindowsWouldConfuseAreRefusedWithTheirPath) {
  struct Case {
    const char* file;
    const char* reason;
  } cases[] = {
      {"Data/x", "differ only in letter case"},  // beside data/y
      {"README", "differ only in letter case"},  // beside readme
      {"nul.txt", "device name"},
      {"dir/name.", "dot or a space"},
      {"what?", "'?'"},
      {"back\\slash", "backslash"},
      {"bad\xff", "not valid UTF-8"},
  };
  for (const Case& c : cases) {
    ScratchDirectory app;
    writeFile(app / "app.exe", "MZ");
    writeFile(app / "data/y", "y");
    writeFile(app / "readme", "r");
    writeFile(app / c.file, "!");
    std::string message = refusal(app.path());
    EXPECT_NE(message.find(c.reason), std::string::npos) << c.file << ": " << message;
    EXPECT_NE(message.find(app.path()), std::string::npos) << c.file << ": " << message;
  }
}

TEST(FolderWalk, AFolderWithoutFilesOrThatIsNotAFolder) {
  ScratchDirectory app;
  fs::create_directories(app / "only/dirs");
  EXPECT_NE(refusal(app.path()).find("no files to pack"), std::string::npos);
  writeFile(app / "file", "x");
  EXPECT_NE(refusal(app / "file").find("not a directory"), std::string::npos);
  EXPECT_NE(refusal(app / "missing").find("no such directory"), std::string::npos);
}

}  // namespace
