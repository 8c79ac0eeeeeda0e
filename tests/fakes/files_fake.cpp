#include "platform/files.h"

#include <stdlib.h>

#include "tests/fakes/platform_fakes.h"

std::vector<std::pair<std::wstring, std::string>> fakeFiles;
std::vector<std::wstring> fakeOpenedPaths;
std::set<std::wstring> fakeOpenFailures;
uint32_t fakeWriteError = 0;
std::vector<uint32_t> fakeWriteLengths;
std::function<void(const char* call, const std::wstring& path)> fakeFileObserver;

static void observe(const char* call, size_t index) {
  if (fakeFileObserver) fakeFileObserver(call, fakeFiles.at(index).first);
}

// A handle is the index of the file's entry plus one.
PlatformHandle platformCreateFileForWriting(const wchar_t* path) {
  std::wstring name = path;
  if (!fakePoisonPrefix.empty() && name.rfind(fakePoisonPrefix, 0) == 0) _exit(77);
  fakeOpenedPaths.push_back(name);
  if (fakeOpenFailures.count(name) != 0) return kPlatformInvalidHandle;
  for (size_t i = 0; i < fakeFiles.size(); ++i) {
    if (fakeFiles[i].first == name) {
      fakeFiles[i].second.clear();
      observe("open", i);
      return reinterpret_cast<PlatformHandle>(i + 1);
    }
  }
  fakeFiles.emplace_back(name, std::string());
  observe("open", fakeFiles.size() - 1);
  return reinterpret_cast<PlatformHandle>(fakeFiles.size());
}

uint32_t platformWriteFile(PlatformHandle file, const void* bytes, uint32_t length) {
  fakeWriteLengths.push_back(length);
  if (fakeWriteError != 0) return fakeWriteError;
  size_t index = reinterpret_cast<size_t>(file) - 1;
  fakeFiles.at(index).second.append(static_cast<const char*>(bytes), length);
  observe("write", index);
  return 0;
}

void platformCloseHandle(PlatformHandle handle) {
  observe("close", reinterpret_cast<size_t>(handle) - 1);
}
