#include "launcher/platform/directories.h"

#include <stdlib.h>
#include <wchar.h>

#include "tests/fakes/platform_fakes.h"

std::set<std::wstring> fakeExistingDirectories;
std::vector<std::wstring> fakeCreateDirectoryCalls;
std::wstring fakePoisonPrefix;

// Names compare without regard to letter case, as on Windows.
static bool exists(const std::wstring& path) {
  for (const std::wstring& existing : fakeExistingDirectories) {
    if (_wcsicmp(existing.c_str(), path.c_str()) == 0) return true;
  }
  return false;
}

static bool isDrive(const std::wstring& path) { return path.size() == 2 && path[1] == L':'; }

uint32_t platformCreateDirectory(const wchar_t* path) {
  std::wstring directory = path;
  if (!fakePoisonPrefix.empty() && directory.rfind(fakePoisonPrefix, 0) == 0) _exit(77);
  fakeCreateDirectoryCalls.push_back(directory);
  if (exists(directory)) return kPlatformErrorAlreadyExists;
  size_t separator = directory.find_last_of(L'\\');
  if (separator == std::wstring::npos) return 3;
  std::wstring parent = directory.substr(0, separator);
  if (!isDrive(parent) && !exists(parent)) return 3;
  fakeExistingDirectories.insert(directory);
  return 0;
}
