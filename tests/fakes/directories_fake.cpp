#include "platform/directories.h"

#include "tests/fakes/platform_fakes.h"

std::set<std::wstring> fakeExistingDirectories;
std::vector<std::wstring> fakeCreateDirectoryCalls;

static bool isDrive(const std::wstring& path) { return path.size() == 2 && path[1] == L':'; }

uint32_t platformCreateDirectory(const wchar_t* path) {
  std::wstring directory = path;
  fakeCreateDirectoryCalls.push_back(directory);
  if (fakeExistingDirectories.count(directory) != 0) return kPlatformErrorAlreadyExists;
  size_t separator = directory.find_last_of(L'\\');
  if (separator == std::wstring::npos) return 3;
  std::wstring parent = directory.substr(0, separator);
  if (!isDrive(parent) && fakeExistingDirectories.count(parent) == 0) return 3;
  fakeExistingDirectories.insert(directory);
  return 0;
}
