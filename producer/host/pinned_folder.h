// Reading the files of a folder exactly as a walk of it saw them. A walk
// looks at names; the files are opened again later, and a name may lead
// somewhere else by then (a file replaced by a symbolic link to a file
// outside the folder, a directory replaced by a link). PinnedFolder opens
// every file from a descriptor of the folder, one component at a time,
// following no link, and checks that it is the very file the walk saw.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Which file a path leads to: its device and inode number (on Windows its
// volume serial number and file index).
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

// The identity of the file or directory at `path`, following links. False,
// with errno set, when it cannot be examined.
bool identifyPath(const std::string& path, FileIdentity& identity);

class PinnedFolder {
 public:
  // Opens the directory `root` (a path with no links in it, as
  // std::filesystem::canonical gives) and checks that it is `identity`.
  // `label` names the folder in messages. Throws ProducerError.
  PinnedFolder(const std::string& root, const FileIdentity& identity, const std::string& label);
  ~PinnedFolder();
  PinnedFolder(const PinnedFolder&) = delete;
  PinnedFolder& operator=(const PinnedFolder&) = delete;

  // Opens the regular file at `components` below the folder (no component
  // empty, "." or ".."), following no symbolic link on the way, and checks
  // that it is `identity`. Returns its descriptor, for FileSource. Throws
  // ProducerError "LABEL: changed since the folder was walked (...)".
  int openFile(const std::vector<std::string>& components, const FileIdentity& identity,
               const std::string& label) const;

 private:
  std::string root_, label_;
  int descriptor_ = -1;
};
