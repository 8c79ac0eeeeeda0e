// PinnedFolder on Windows.
#include "producer/host/pinned_folder.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "producer/host/errors.h"
#include "producer/host/host_path.h"
#include "producer/host/pinned_folder_parts.h"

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
  if (!identifyPath(root, now) || now != identity) refuseChangedFile(label, "the folder itself is another one now");
}

PinnedFolder::~PinnedFolder() {}

int PinnedFolder::openFile(const std::vector<std::string>& components, const FileIdentity& identity,
                           const std::string& label) const {
  std::string path = root_;
  for (const std::string& component : components) path += "/" + component;
  int descriptor = openHostFile(path, O_RDONLY | O_BINARY);
  if (descriptor < 0) refuseChangedFile(label, "cannot open it now: " + systemErrorText(errno));
  FileIdentity now;
  if (!identifyHandle(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), now) || now != identity) {
    ::close(descriptor);
    refuseChangedFile(label, "it is another file now");
  }
  return descriptor;
}
