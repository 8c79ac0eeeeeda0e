// PinnedFolder on Linux and the other POSIX hosts: one component at a time
// from the folder's descriptor, following no link.
#include "producer/host/pinned_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "producer/host/errors.h"
#include "producer/host/pinned_folder_parts.h"

static FileIdentity identityOf(const struct stat& information) {
  return {static_cast<uint64_t>(information.st_dev), static_cast<uint64_t>(information.st_ino)};
}

bool identifyPath(const std::string& path, FileIdentity& identity) {
  struct stat information;
  if (::stat(path.c_str(), &information) != 0) return false;
  identity = identityOf(information);
  return true;
}

PinnedFolder::PinnedFolder(const std::string& root, const FileIdentity& identity, const std::string& label)
    : root_(root), label_(label) {
  descriptor_ = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor_ < 0) refuseChangedFile(label, "cannot open it now: " + systemErrorText(errno));
  struct stat information;
  if (::fstat(descriptor_, &information) != 0 || identityOf(information) != identity) {
    ::close(descriptor_);
    refuseChangedFile(label, "the folder itself is another one now");
  }
}

PinnedFolder::~PinnedFolder() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

int PinnedFolder::openFile(const std::vector<std::string>& components, const FileIdentity& identity,
                           const std::string& label) const {
  int directory = descriptor_;
  for (size_t i = 0; i < components.size(); ++i) {
    bool last = i + 1 == components.size();
    // O_NOFOLLOW: a component that is a symbolic link now fails with ELOOP
    // (or ENOTDIR); O_NONBLOCK: a pipe put in the file's place does not
    // block the open.
    int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (last ? O_NONBLOCK : O_DIRECTORY);
    int next = ::openat(directory, components[i].c_str(), flags);
    int error = errno;
    if (directory != descriptor_) ::close(directory);
    if (next < 0) {
      refuseChangedFile(label, error == ELOOP || error == ENOTDIR
                         ? "'" + components[i] + "' on its way is a symbolic link or no directory now"
                         : "cannot open it now: " + systemErrorText(error));
    }
    directory = next;
  }
  struct stat information;
  if (::fstat(directory, &information) != 0 || !S_ISREG(information.st_mode) ||
      identityOf(information) != identity) {
    ::close(directory);
    refuseChangedFile(label, "it is another file now");
  }
  return directory;
}
