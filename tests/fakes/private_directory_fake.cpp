#include "launcher/platform/private_directory.h"

#include <stdlib.h>

#include "launcher/platform/confined_files.h"
#include "launcher/platform/directories.h"
#include "tests/fakes/platform_fakes.h"

std::vector<std::wstring> fakeCreatePrivateDirectoryCalls;
uint32_t fakePrivateDirectoryError = 0;

// The directory fake's file system, with the record kept apart: a name that
// is already taken fails with ERROR_ALREADY_EXISTS; fakePrivateDirectoryError,
// when not 0, fails every call with that code.
uint32_t platformCreatePrivateDirectoryIn(PlatformHandle parent, const wchar_t* name, uint32_t length,
                                          PlatformHandle* directory) {
  std::wstring path = fakeHandleOf(parent).path + L"\\" + std::wstring(name, length);
  if (!fakePoisonPrefix.empty() && path.rfind(fakePoisonPrefix, 0) == 0) _exit(77);
  fakeCreatePrivateDirectoryCalls.push_back(path);
  if (fakePrivateDirectoryError != 0) return fakePrivateDirectoryError;
  size_t callsBefore = fakeCreateDirectoryCalls.size();
  uint32_t error = platformCreateDirectoryIn(parent, name, length, directory);
  fakeCreateDirectoryCalls.resize(callsBefore);
  return error;
}

std::set<std::wstring> fakeNotOwnedByUser;

bool platformIsOwnedByUser(const wchar_t* path) { return fakeNotOwnedByUser.count(path) == 0; }
