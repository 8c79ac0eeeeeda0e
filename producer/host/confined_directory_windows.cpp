// ConfinedDirectory on Windows: paths by name, every directory on the way
// held open and checked (confined_directory.h tells why).
#include "producer/host/confined_directory.h"

#include <windows.h>

#include <filesystem>
#include <utility>

#include "producer/host/confined_directory_parts.h"
#include "producer/host/errors.h"
#include "producer/host/host_path.h"

namespace fs = std::filesystem;

namespace {

std::wstring widePath(const std::string& path) { return hostPath(path).make_preferred().wstring(); }

[[noreturn]] void failWindows(const std::string& path, const std::string& what) {
  DWORD error = GetLastError();
  char text[512] = "";
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                 sizeof text, nullptr);
  std::string reason = text;
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.')) reason.pop_back();
  throw ProducerError(path + ": " + what + ": " + (reason.empty() ? "error " + std::to_string(error) : reason));
}

// The attributes of `path` itself (a link is not followed), or
// INVALID_FILE_ATTRIBUTES when nothing is there.
DWORD attributesOf(const std::string& path) { return GetFileAttributesW(widePath(path).c_str()); }

bool isRealDirectory(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool isRegularFile(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

std::vector<std::string> entryNames(const std::string& path) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((widePath(path) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(hostText(fs::path(name)));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

void removePath(const std::string& path) {
  DWORD attributes = attributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (isRealDirectory(attributes)) {
    for (const std::string& name : entryNames(path)) removePath(path + "/" + name);
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    SetFileAttributesW(widePath(path).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  }
  // A directory link (junction or symbolic link) goes with RemoveDirectoryW,
  // which removes the link and not what it points to.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) RemoveDirectoryW(widePath(path).c_str());
  else DeleteFileW(widePath(path).c_str());
}

}  // namespace

ConfinedDirectory ConfinedDirectory::open(const std::string& path, bool create, bool* created) {
  makeDirectories(path, create, created);
  HANDLE handle = CreateFileW(widePath(path).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) failWindows(path, "cannot open the directory");
  return ConfinedDirectory(path, reinterpret_cast<intptr_t>(handle));
}

ConfinedDirectory::~ConfinedDirectory() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

ConfinedDirectory ConfinedDirectory::child(const std::string& name, bool create) const {
  std::string path = childPath(name);
  if (create && !CreateDirectoryW(widePath(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    failWindows(path, "cannot create the directory");
  }
  // Held open without FILE_SHARE_DELETE: from now on it cannot be renamed or
  // replaced, so the attributes checked below stay true.
  HANDLE handle = CreateFileW(widePath(path).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) failWindows(path, "cannot open the directory");
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information) || !isRealDirectory(information.dwFileAttributes)) {
    CloseHandle(handle);
    throw ProducerError(path + ": not a directory of its own (a link, a junction or a file); refusing to write through it");
  }
  return ConfinedDirectory(path, reinterpret_cast<intptr_t>(handle));
}

ConfinedDirectory ConfinedDirectory::makeFreshChild(const std::string& prefix, std::string& name) const {
  for (int attempt = 0;; ++attempt) {
    name = prefix + randomSuffix();
    if (CreateDirectoryW(widePath(childPath(name)).c_str(), nullptr)) return child(name, false);
    if (GetLastError() != ERROR_ALREADY_EXISTS || attempt == 100) {
      failWindows(childPath(name), "cannot create the directory");
    }
  }
}

ConfinedFile ConfinedDirectory::createFile(const std::string& name) const {
  std::string path = childPath(name);
  for (int attempt = 0;; ++attempt) {
    HANDLE handle = CreateFileW(widePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return ConfinedFile(path, reinterpret_cast<intptr_t>(handle));
    if (GetLastError() != ERROR_FILE_EXISTS || attempt > 0) failWindows(path, "cannot create the file");
    if (!isRegularFile(attributesOf(path))) {
      throw ProducerError(path + ": already there and not a regular file; refusing to write through it");
    }
    if (!DeleteFileW(widePath(path).c_str())) failWindows(path, "cannot replace the file");
  }
}

void ConfinedDirectory::mergeFrom(const ConfinedDirectory& from, bool checkOnly) const {
  for (const std::string& name : entryNames(from.path())) {
    std::string source = from.childPath(name), target = childPath(name);
    DWORD sourceAttributes = attributesOf(source), targetAttributes = attributesOf(target);
    bool sourceIsDirectory = isRealDirectory(sourceAttributes);
    if (!sourceIsDirectory && !isRegularFile(sourceAttributes)) {
      throw ProducerError(source + ": changed while being extracted (not what was written there)");
    }
    if (targetAttributes == INVALID_FILE_ATTRIBUTES) {
      if (!checkOnly && !MoveFileExW(widePath(source).c_str(), widePath(target).c_str(), 0)) {
        failWindows(target, "cannot move into place");
      }
    } else if (sourceIsDirectory) {
      if (!isRealDirectory(targetAttributes)) {
        throw ProducerError(target + ": already there and not a directory; the payload holds a directory of that name");
      }
      {
        ConfinedDirectory inner = child(name, false);
        inner.mergeFrom(from.child(name, false), checkOnly);
      }
      if (!checkOnly) RemoveDirectoryW(widePath(source).c_str());
    } else if (targetAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      throw ProducerError(target + ": already there as a directory; the payload holds a file of that name");
    } else if (!checkOnly &&
               !MoveFileExW(widePath(source).c_str(), widePath(target).c_str(), MOVEFILE_REPLACE_EXISTING)) {
      failWindows(target, "cannot move into place");
    }
  }
}

void ConfinedDirectory::removeContents() const noexcept {
  try {
    for (const std::string& name : entryNames(path_)) removePath(childPath(name));
  } catch (...) {
  }
}

void ConfinedDirectory::removeChild(const std::string& name) const noexcept {
  try {
    std::wstring path = widePath(childPath(name));
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) RemoveDirectoryW(path.c_str());
    else DeleteFileW(path.c_str());
  } catch (...) {
  }
}

ConfinedFile::~ConfinedFile() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void ConfinedFile::write(const uint8_t* data, size_t size) {
  while (size > 0) {
    DWORD take = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size), done = 0;
    if (!WriteFile(reinterpret_cast<HANDLE>(handle_), data, take, &done, nullptr) || done == 0) {
      failWindows(path_, "cannot write");
    }
    data += done;
    size -= done;
  }
}

void ConfinedFile::close() {
  HANDLE handle = reinterpret_cast<HANDLE>(std::exchange(handle_, -1));
  if (!CloseHandle(handle)) failWindows(path_, "cannot write");
}

uint64_t freeBytesAt(const std::string& path) {
  fs::path at = hostPath(path);
  while (true) {
    ULARGE_INTEGER available;
    if (GetDiskFreeSpaceExW(fs::absolute(at).make_preferred().wstring().c_str(), &available, nullptr, nullptr)) {
      return available.QuadPart;
    }
    if (!at.has_parent_path() || at.parent_path() == at) failWindows(path, "cannot find the free space");
    at = at.parent_path();
  }
}
