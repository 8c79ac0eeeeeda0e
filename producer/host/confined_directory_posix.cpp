// ConfinedDirectory on Linux and the other POSIX hosts: one descriptor per
// directory, every step relative to it.
#include "producer/host/confined_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "producer/host/confined_directory_parts.h"
#include "producer/host/errors.h"
#include "producer/host/host_path.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& path, const std::string& what, int error) {
  throw ProducerError(path + ": " + what + ": " + systemErrorText(error));
}

int descriptor(intptr_t handle) { return static_cast<int>(handle); }

// The kind of `name` inside `directory` itself (a link is not followed):
// S_IFDIR, S_IFREG, another S_IF* value, or 0 when nothing is there.
mode_t kindOf(int directory, const std::string& name) {
  struct stat information;
  if (::fstatat(directory, name.c_str(), &information, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return information.st_mode & S_IFMT;
}

// The names inside the directory open as `directory`, read through a
// descriptor of its own so that the reading position is not shared.
std::vector<std::string> entryNames(int directory) {
  std::vector<std::string> names;
  int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return names;
  DIR* listing = ::fdopendir(fd);
  if (!listing) {
    ::close(fd);
    return names;
  }
  while (dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

void removeInside(int directory, const std::string& name) {
  if (kindOf(directory, name) == S_IFDIR) {
    int inner = ::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner >= 0) {
      for (const std::string& each : entryNames(inner)) removeInside(inner, each);
      ::close(inner);
    }
    ::unlinkat(directory, name.c_str(), AT_REMOVEDIR);
  } else {
    ::unlinkat(directory, name.c_str(), 0);
  }
}

}  // namespace

ConfinedDirectory ConfinedDirectory::open(const std::string& path, bool create, bool* created) {
  makeDirectories(path, create, created);
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(path, "cannot open the directory", errno);
  return ConfinedDirectory(path, fd);
}

ConfinedDirectory::~ConfinedDirectory() {
  if (handle_ >= 0) ::close(descriptor(handle_));
}

ConfinedDirectory ConfinedDirectory::child(const std::string& name, bool create) const {
  std::string path = childPath(name);
  if (create && ::mkdirat(descriptor(handle_), name.c_str(), 0777) != 0 && errno != EEXIST) {
    fail(path, "cannot create the directory", errno);
  }
  int fd = ::openat(descriptor(handle_), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && (errno == ELOOP || errno == ENOTDIR)) {
    throw ProducerError(path + ": not a directory of its own (a symbolic link or a file); refusing to write through it");
  }
  if (fd < 0) fail(path, "cannot open the directory", errno);
  return ConfinedDirectory(path, fd);
}

ConfinedDirectory ConfinedDirectory::makeFreshChild(const std::string& prefix, std::string& name) const {
  for (int attempt = 0;; ++attempt) {
    name = prefix + randomSuffix();
    if (::mkdirat(descriptor(handle_), name.c_str(), 0700) == 0) return child(name, false);
    if (errno != EEXIST || attempt == 100) fail(childPath(name), "cannot create the directory", errno);
  }
}

ConfinedFile ConfinedDirectory::createFile(const std::string& name) const {
  std::string path = childPath(name);
  for (int attempt = 0;; ++attempt) {
    int fd = ::openat(descriptor(handle_), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return ConfinedFile(path, fd);
    if (errno != EEXIST || attempt > 0) fail(path, "cannot create the file", errno);
    if (kindOf(descriptor(handle_), name) != S_IFREG) {
      throw ProducerError(path + ": already there and not a regular file; refusing to write through it");
    }
    if (::unlinkat(descriptor(handle_), name.c_str(), 0) != 0) fail(path, "cannot replace the file", errno);
  }
}

void ConfinedDirectory::mergeFrom(const ConfinedDirectory& from, bool checkOnly) const {
  int source = descriptor(from.handle_), target = descriptor(handle_);
  for (const std::string& name : entryNames(source)) {
    mode_t sourceKind = kindOf(source, name), targetKind = kindOf(target, name);
    if (sourceKind != S_IFDIR && sourceKind != S_IFREG) {
      throw ProducerError(from.childPath(name) + ": changed while being extracted (not what was written there)");
    }
    if (sourceKind == S_IFDIR && targetKind != 0) {
      if (targetKind != S_IFDIR) {
        throw ProducerError(childPath(name) + ": already there and not a directory; the payload holds a directory of that name");
      }
      child(name, false).mergeFrom(from.child(name, false), checkOnly);
      if (!checkOnly) ::unlinkat(source, name.c_str(), AT_REMOVEDIR);
      continue;
    }
    if (sourceKind == S_IFREG && targetKind == S_IFDIR) {
      throw ProducerError(childPath(name) + ": already there as a directory; the payload holds a file of that name");
    }
    // A file replaces whatever non-directory has its name (a link included:
    // the link itself is replaced, nothing it points to is touched); a
    // directory goes where nothing has its name.
    if (!checkOnly && ::renameat(source, name.c_str(), target, name.c_str()) != 0) {
      fail(childPath(name), "cannot move into place", errno);
    }
  }
}

void ConfinedDirectory::removeContents() const noexcept {
  for (const std::string& name : entryNames(descriptor(handle_))) removeInside(descriptor(handle_), name);
}

void ConfinedDirectory::removeChild(const std::string& name) const noexcept {
  if (::unlinkat(descriptor(handle_), name.c_str(), AT_REMOVEDIR) != 0) ::unlinkat(descriptor(handle_), name.c_str(), 0);
}

ConfinedFile::~ConfinedFile() {
  if (handle_ >= 0) ::close(descriptor(handle_));
}

void ConfinedFile::write(const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t done = ::write(descriptor(handle_), data, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) fail(path_, "cannot write", done < 0 ? errno : ENOSPC);
    data += done;
    size -= static_cast<size_t>(done);
  }
}

void ConfinedFile::close() {
  int fd = descriptor(std::exchange(handle_, -1));
  if (::close(fd) != 0) fail(path_, "cannot write", errno);
}

uint64_t freeBytesAt(const std::string& path) {
  fs::path at = hostPath(path);
  while (true) {
    struct statvfs information;
    if (::statvfs(at.empty() ? "." : at.c_str(), &information) == 0) {
      return static_cast<uint64_t>(information.f_bavail) * information.f_frsize;
    }
    if (errno != ENOENT || at.empty() || at.parent_path() == at) fail(path, "cannot find the free space", errno);
    at = at.parent_path();
  }
}
