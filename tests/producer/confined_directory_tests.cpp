// Directories reached one handle at a time: no step follows a symbolic link,
// new files never write through one, removal deletes links as links, and a
// merge that would fail moves nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "producer/host/confined_directory.h"
#include "producer/host/errors.h"
#include "tests/producer/test_support.h"

namespace fs = std::filesystem;

namespace {

void writeThrough(ConfinedFile file, const std::string& text) {
  file.write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  file.close();
}

std::string contentOf(const std::string& path) {
  std::vector<uint8_t> bytes = readFile(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(ConfinedDirectory, NoStepGoesThroughASymbolicLink) {
  ScratchDirectory scratch, outside;
  writeFile(outside / "victim", "outside");
  ConfinedDirectory top = ConfinedDirectory::open(scratch / "top", true);
  fs::create_directory_symlink(outside.path(), scratch / "top/dir");
  fs::create_symlink(outside / "victim", scratch / "top/file");
  fs::create_symlink(outside / "absent", scratch / "top/dangling");
  EXPECT_THROW(top.child("dir", true), ProducerError);
  EXPECT_THROW(top.child("dir", false), ProducerError);
  EXPECT_THROW(top.createFile("file"), ProducerError);
  EXPECT_THROW(top.createFile("dangling"), ProducerError);
  EXPECT_EQ(contentOf(outside / "victim"), "outside");
  EXPECT_FALSE(fs::exists(outside / "absent"));
}

TEST(ConfinedDirectory, ALaterFileReplacesAnEarlierOneAndAHeldDirectoryStaysTheSame) {
  ScratchDirectory scratch, outside;
  ConfinedDirectory top = ConfinedDirectory::open(scratch / "top", true);
  ConfinedDirectory inner = top.child("inner", true);
  writeThrough(inner.createFile("f"), "first");
  writeThrough(inner.createFile("f"), "second");
  EXPECT_EQ(contentOf(scratch / "top/inner/f"), "second");
  // The directory swapped for a link after it was opened: the handle still
  // leads to the directory itself, not to the link's target.
  fs::rename(scratch / "top/inner", scratch / "top/moved");
  fs::create_directory_symlink(outside.path(), scratch / "top/inner");
  writeThrough(inner.createFile("g"), "after the swap");
  EXPECT_EQ(contentOf(scratch / "top/moved/g"), "after the swap");
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

TEST(ConfinedDirectory, RemovalDeletesLinksAsLinks) {
  ScratchDirectory scratch, outside;
  writeFile(outside / "kept", "kept");
  writeFile(scratch / "top/staging/a/b", "x");
  fs::create_directory_symlink(outside.path(), scratch / "top/staging/a/link");
  ConfinedDirectory top = ConfinedDirectory::open(scratch / "top", false);
  {
    ConfinedDirectory staging = top.child("staging", false);
    staging.removeContents();
  }
  EXPECT_TRUE(fs::is_empty(scratch / "top/staging"));
  top.removeChild("staging");
  EXPECT_FALSE(fs::exists(scratch / "top/staging"));
  EXPECT_EQ(contentOf(outside / "kept"), "kept");
}

TEST(ConfinedDirectory, AMergeThatWouldFailMovesNothing) {
  ScratchDirectory scratch;
  writeFile(scratch / "from/same", "new");
  writeFile(scratch / "from/d/inner", "new inner");
  writeFile(scratch / "from/x/clash", "a file");
  writeFile(scratch / "into/same", "old");
  writeFile(scratch / "into/d/mine", "mine");
  fs::create_directories(scratch / "into/x/clash");  // a directory where a file goes
  ConfinedDirectory from = ConfinedDirectory::open(scratch / "from", false);
  ConfinedDirectory into = ConfinedDirectory::open(scratch / "into", false);
  EXPECT_THROW(into.mergeFrom(from, true), ProducerError);
  EXPECT_EQ(contentOf(scratch / "into/same"), "old");
  EXPECT_FALSE(fs::exists(scratch / "into/d/inner"));

  fs::remove(scratch / "into/x/clash");
  into.mergeFrom(from, true);
  into.mergeFrom(from, false);
  EXPECT_EQ(contentOf(scratch / "into/same"), "new");
  EXPECT_EQ(contentOf(scratch / "into/d/inner"), "new inner");
  EXPECT_EQ(contentOf(scratch / "into/d/mine"), "mine");
  EXPECT_EQ(contentOf(scratch / "into/x/clash"), "a file");
  EXPECT_TRUE(fs::is_empty(scratch / "from"));
}

TEST(ConfinedDirectory, FreeSpaceOfAPathNotMadeYetIsThatOfItsParent) {
  ScratchDirectory scratch;
  uint64_t existing = freeBytesAt(scratch.path());
  uint64_t missing = freeBytesAt(scratch / "not/made/yet");
  EXPECT_GT(existing, 0u);
  // The same file system, read a moment apart.
  EXPECT_LT(existing > missing ? existing - missing : missing - existing, uint64_t(64) << 20);
  EXPECT_FALSE(fs::exists(scratch / "not"));
}

}  // namespace
