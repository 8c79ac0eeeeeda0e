#include "producer/host/pinned_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "producer/host/errors.h"
#include "producer/host/host_path.h"

namespace {

[[noreturn]] void changed(const std::string& label, const std::string& how) {
  throw ProducerError(label + ": changed since the folder was walked (" + how + "); not packed");
}

}  // namespace

#ifdef _WIN32

// Windows has no openat: the file is opened by its full path, and the
// identity check alone tells a replaced file.
static bool identifyHandle(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) return false;
  identity.device = information.dwVolumeSerialNumber;
  identity.inode = (uint64_t(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  return true;
}

bool identifyPath(const std::string& path, FileIdentity& identity) {
  HANDLE handle = CreateFileW(hostPath(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS,  // directories open too
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = ENOENT;
    return false;
  }
  bool known = identifyHandle(handle, identity);
  CloseHandle(handle);
  if (!known) errno = EIO;
  return known;
}

PinnedFolder::PinnedFolder(const std::string& root, const FileIdentity& identity, const std::string& label)
    : root_(root), label_(label) {
  FileIdentity now;
  if (!identifyPath(root, now) || now != identity) changed(label, "the folder itself is another one now");
}

PinnedFolder::~PinnedFolder() {}

int PinnedFolder::openFile(const std::vector<std::string>& components, const FileIdentity& identity,
                           const std::string& label) const {
  std::string path = root_;
  for (const std::string& component : components) path += "/" + component;
  int descriptor = openHostFile(path, O_RDONLY | O_BINARY);
  if (descriptor < 0) changed(label, "cannot open it now: " + systemErrorText(errno));
  FileIdentity now;
  if (!identifyHandle(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), now) || now != identity) {
    ::close(descriptor);
    changed(label, "it is another file now");
  }
  return descriptor;
}

#else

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
  if (descriptor_ < 0) changed(label, "cannot open it now: " + systemErrorText(errno));
  struct stat information;
  if (::fstat(descriptor_, &information) != 0 || identityOf(information) != identity) {
    ::close(descriptor_);
    changed(label, "the folder itself is another one now");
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
      changed(label, error == ELOOP || error == ENOTDIR
                         ? "'" + components[i] + "' on its way is a symbolic link or no directory now"
                         : "cannot open it now: " + systemErrorText(error));
    }
    directory = next;
  }
  struct stat information;
  if (::fstat(directory, &information) != 0 || !S_ISREG(information.st_mode) ||
      identityOf(information) != identity) {
    ::close(directory);
    changed(label, "it is another file now");
  }
  return directory;
}

#endif
