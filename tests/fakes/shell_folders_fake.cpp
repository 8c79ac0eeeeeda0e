#include "launcher/platform/shell_folders.h"

#include <string.h>

#include "tests/fakes/platform_fakes.h"

std::wstring fakeProfileFolder = L"C:\\Users\\tester";
std::wstring fakeLocalAppDataFolder = L"C:\\Users\\tester\\AppData\\Local\\";
bool fakeProfileFolderFails = false;
bool fakeLocalAppDataFolderFails = false;

bool platformFolderPath(int folderId, wchar_t* path) {
  bool profile = folderId == kPlatformFolderProfile;
  if (profile ? fakeProfileFolderFails : fakeLocalAppDataFolderFails) return false;
  const std::wstring& folder = profile ? fakeProfileFolder : fakeLocalAppDataFolder;
  if (folder.size() + 1 > kPlatformFolderPathCapacity) return false;
  memcpy(path, folder.c_str(), (folder.size() + 1) * sizeof(wchar_t));
  return true;
}
