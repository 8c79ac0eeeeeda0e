#include "launcher/platform/confined_files.h"

#include <stdlib.h>
#include <wchar.h>

#include "tests/fakes/platform_fakes.h"

std::map<std::wstring, uint64_t> fakeFileNumbers;
uint64_t fakeNextFileNumber = 1000;
std::function<void(const std::wstring& path)> fakeBeforeCreate;

static std::wstring folded(const std::wstring& path) {
  std::wstring key = path;
  for (wchar_t& unit : key) unit = static_cast<wchar_t>(towupper(unit));
  return key;
}

static bool isDirectory(const std::wstring& path) {
  for (const std::wstring& existing : fakeExistingDirectories) {
    if (_wcsicmp(existing.c_str(), path.c_str()) == 0) return true;
  }
  return false;
}

static bool isDrive(const std::wstring& path) { return path.size() == 2 && path[1] == L':'; }

uint64_t fakeFileNumberOf(const std::wstring& path) {
  auto found = fakeFileNumbers.find(folded(path));
  if (found != fakeFileNumbers.end()) return found->second;
  return fakeFileNumbers[folded(path)] = fakeNextFileNumber++;
}

// The full path of `name` in the directory of `parent`; a name with a
// separator in it, or empty, is one the system refuses.
static bool childPath(PlatformHandle parent, const wchar_t* name, uint32_t length, std::wstring* path) {
  std::wstring component(name, length);
  if (component.empty() || component.find_first_of(L"\\/") != std::wstring::npos) return false;
  *path = fakeHandleOf(parent).path + L"\\" + component;
  return true;
}

static void poisoned(const std::wstring& path) {
  if (!fakePoisonPrefix.empty() && path.rfind(fakePoisonPrefix, 0) == 0) _exit(77);
}

uint32_t platformOpenDirectory(const wchar_t* path, PlatformHandle* directory) {
  if (!isDirectory(path) && !isDrive(path)) return kPlatformErrorPathNotFound;
  *directory = fakeNewHandle(path, true);
  return 0;
}

uint32_t platformCreateDirectoryIn(PlatformHandle parent, const wchar_t* name, uint32_t length,
                                   PlatformHandle* directory) {
  std::wstring path;
  if (!childPath(parent, name, length, &path)) return 123;  // ERROR_INVALID_NAME
  poisoned(path);
  if (fakeBeforeCreate) fakeBeforeCreate(path);
  fakeCreateDirectoryCalls.push_back(path);
  if (isDirectory(path) || fakeFileIndex(path) != SIZE_MAX) return kPlatformErrorAlreadyExists;
  fakeExistingDirectories.insert(path);
  fakeFileNumbers[folded(path)] = fakeNextFileNumber++;
  *directory = fakeNewHandle(path, true);
  return 0;
}

uint32_t platformOpenDirectoryIn(PlatformHandle parent, const wchar_t* name, uint32_t length,
                                 PlatformHandle* directory) {
  std::wstring path;
  if (!childPath(parent, name, length, &path)) return 123;
  if (!isDirectory(path)) return 267;  // ERROR_DIRECTORY
  // The name as it stands on disk, as the system's final path gives it.
  for (const std::wstring& existing : fakeExistingDirectories) {
    if (_wcsicmp(existing.c_str(), path.c_str()) == 0) path = existing;
  }
  *directory = fakeNewHandle(path, true);
  return 0;
}

uint32_t platformCreateFileIn(PlatformHandle parent, const wchar_t* name, uint32_t length, PlatformHandle* file) {
  std::wstring path;
  if (!childPath(parent, name, length, &path)) return 123;
  poisoned(path);
  if (fakeBeforeCreate) fakeBeforeCreate(path);
  fakeOpenedPaths.push_back(path);
  if (fakeOpenFailures.count(path) != 0) return 5;  // ERROR_ACCESS_DENIED
  if (isDirectory(path) || fakeFileIndex(path) != SIZE_MAX) return kPlatformErrorAlreadyExists;
  fakeFiles.emplace_back(path, std::string());
  fakeFileNumbers[folded(path)] = fakeNextFileNumber++;
  *file = fakeNewHandle(path, false);
  fakeObserve("open", path);
  return 0;
}

uint32_t platformOpenFileIn(PlatformHandle parent, const wchar_t* name, uint32_t length, PlatformHandle* file) {
  std::wstring path;
  if (!childPath(parent, name, length, &path)) return 123;
  fakeOpenedPaths.push_back(path);
  size_t index = fakeFileIndex(path);
  if (index == SIZE_MAX) return isDirectory(path) ? 5 : kPlatformErrorFileNotFound;
  *file = fakeNewHandle(fakeFiles[index].first, false);
  fakeObserve("open", fakeFiles[index].first);
  return 0;
}

uint32_t platformEmptyFile(PlatformHandle file) {
  const std::wstring& path = fakeHandleOf(file).path;
  fakeFiles.at(fakeFileIndex(path)).second.clear();
  fakeObserve("empty", path);
  return 0;
}

uint32_t platformHandleFileNumber(PlatformHandle handle, uint64_t* number) {
  *number = fakeFileNumberOf(fakeHandleOf(handle).path);
  return 0;
}
