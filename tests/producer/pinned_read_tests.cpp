// Packing reads the files that the walk saw: a file or a directory replaced
// by a symbolic link, or by another file, between the walk and the read is
// refused with its path, and nothing outside the folder is ever packed. The
// gap between walkApplicationFolder() and writeFolderPayload() is where the
// replacement happens, so each case is deterministic.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "producer/host/errors.h"
#include "producer/payload/attached_payload.h"
#include "producer/payload/folder_walk.h"
#include "producer/payload/payload_writer.h"
#include "tests/producer/test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string kSecret = "SECRET-outside!";  // as long as the files it stands in for
const std::string kInside = "inside content!";

struct Packed {
  std::string refusal;   // the error's message, or "" when it packed
  std::string decoded;   // every entry's data, when it packed
};

Packed pack(const FolderContents& contents) {
  MemorySink sink;
  try {
    FrameSettings settings;
    settings.level = 1;
    writeFolderPayload(contents, settings, sink);
  } catch (const ProducerError& error) {
    return {error.what(), ""};
  }
  MemorySource source(sink.bytes);
  PayloadStream stream(source, 3, sink.bytes.size() - 3, "payload");
  Packed packed;
  readPayloadEntries(stream, [&](const PayloadEntryHeader&, const auto& readData) {
    readData([&](const uint8_t* data, size_t size) { packed.decoded.append(reinterpret_cast<const char*>(data), size); });
  });
  return packed;
}

void expectRefusedWithoutTheSecret(const Packed& packed, const std::string& path) {
  EXPECT_NE(packed.refusal.find(path + ": changed since the folder was walked"), std::string::npos)
      << packed.refusal;
  EXPECT_EQ(packed.decoded.find(kSecret), std::string::npos) << "the secret outside the folder was packed";
}

struct Folders {
  ScratchDirectory app, outside;
  Folders() {
    writeFile(app / "app.exe", "MZ");
    writeFile(app / "data/file.txt", kInside);
    writeFile(app / "real/target.txt", kInside);
    writeFile(outside / "file.txt", kSecret);
  }
};

TEST(PinnedRead, AFileReplacedByALinkAfterTheWalkIsRefused) {
  Folders folders;
  FolderContents contents = walkApplicationFolder(folders.app.path(), "");
  fs::remove(folders.app / "data/file.txt");
  fs::create_symlink(folders.outside / "file.txt", folders.app / "data/file.txt");
  expectRefusedWithoutTheSecret(pack(contents), folders.app / "data/file.txt");
}

TEST(PinnedRead, ADirectoryReplacedByALinkAfterTheWalkIsRefused) {
  Folders folders;
  FolderContents contents = walkApplicationFolder(folders.app.path(), "");
  fs::rename(folders.app / "data", folders.app / "moved");
  fs::create_directory_symlink(folders.outside.path(), folders.app / "data");
  expectRefusedWithoutTheSecret(pack(contents), folders.app / "data/file.txt");
}

TEST(PinnedRead, AFileReplacedByAnotherFileOfTheSameSizeIsRefused) {
  Folders folders;
  FolderContents contents = walkApplicationFolder(folders.app.path(), "");
  writeFile(folders.app / "data/new.txt", kSecret);
  fs::rename(folders.app / "data/new.txt", folders.app / "data/file.txt");
  expectRefusedWithoutTheSecret(pack(contents), folders.app / "data/file.txt");
}

TEST(PinnedRead, TheFolderItselfReplacedByALinkIsRefused) {
  Folders folders;
  std::string app = folders.app / "app";
  fs::create_directories(app);
  writeFile(app + "/app.exe", "MZ");
  writeFile(app + "/file.txt", kInside);
  FolderContents contents = walkApplicationFolder(app, "");
  fs::rename(app, folders.app / "away");
  fs::create_directory_symlink(folders.outside.path(), app);
  Packed packed = pack(contents);
  EXPECT_NE(packed.refusal.find(app + ": changed since the folder was walked"), std::string::npos) << packed.refusal;
  EXPECT_EQ(packed.decoded.find(kSecret), std::string::npos);
}

TEST(PinnedRead, ALinkInsideRetargetedAfterTheWalkIsNotFollowed) {
  Folders folders;
  fs::create_symlink("real/target.txt", folders.app / "alias.txt");
  FolderContents contents = walkApplicationFolder(folders.app.path(), "");
  fs::remove(folders.app / "alias.txt");
  fs::create_symlink(folders.outside / "file.txt", folders.app / "alias.txt");
  // The walk resolved the link: what is read is real/target.txt, still the
  // same file, so the new link is never followed.
  Packed packed = pack(contents);
  EXPECT_EQ(packed.refusal, "");
  EXPECT_EQ(packed.decoded.find(kSecret), std::string::npos);
  // Replacing the resolved target itself is refused under the link's name.
  fs::remove(folders.app / "real/target.txt");
  fs::create_symlink(folders.outside / "file.txt", folders.app / "real/target.txt");
  expectRefusedWithoutTheSecret(pack(contents), folders.app / "alias.txt");
}

TEST(PinnedRead, LinksInsideTheFolderArePackedWithTheirTargetsContent) {
  Folders folders;
  writeFile(folders.app / "real/other.bin", "other");
  fs::create_symlink("real/target.txt", folders.app / "alias.txt");
  fs::create_directory_symlink("real", folders.app / "linked");
  FolderContents contents = walkApplicationFolder(folders.app.path(), "");
  Packed packed = pack(contents);
  ASSERT_EQ(packed.refusal, "");
  // app.exe, alias.txt, data/file.txt, linked/other.bin, linked/target.txt,
  // real/other.bin, real/target.txt
  EXPECT_EQ(packed.decoded, "MZ" + kInside + kInside + "other" + kInside + "other" + kInside);
}

}  // namespace
