#include "launcher/platform/files.h"

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "tests/fakes/platform_fakes.h"

std::vector<std::pair<std::wstring, std::string>> fakeFiles;
std::vector<std::wstring> fakeOpenedPaths;
std::set<std::wstring> fakeOpenFailures;
uint32_t fakeWriteError = 0;
std::vector<uint32_t> fakeWriteLengths;
std::function<void(const char* call, const std::wstring& path)> fakeFileObserver;
std::vector<FakeHandle> fakeHandles;

// A handle is its place in fakeHandles plus one.
PlatformHandle fakeNewHandle(const std::wstring& path, bool directory) {
  fakeHandles.push_back(FakeHandle{path, directory, true});
  return reinterpret_cast<PlatformHandle>(fakeHandles.size());
}

FakeHandle& fakeHandleOf(PlatformHandle handle) {
  size_t place = reinterpret_cast<size_t>(handle);
  if (place == 0 || place > fakeHandles.size() || !fakeHandles[place - 1].open) {
    fprintf(stderr, "files_fake: a handle that is not open\n");
    abort();
  }
  return fakeHandles[place - 1];
}

size_t fakeFileIndex(const std::wstring& path) {
  for (size_t i = 0; i < fakeFiles.size(); ++i) {
    if (_wcsicmp(fakeFiles[i].first.c_str(), path.c_str()) == 0) return i;
  }
  return SIZE_MAX;
}

void fakeObserve(const char* call, const std::wstring& path) {
  if (fakeFileObserver) fakeFileObserver(call, path);
}

uint32_t platformWriteFile(PlatformHandle file, const void* bytes, uint32_t length) {
  fakeWriteLengths.push_back(length);
  if (fakeWriteError != 0) return fakeWriteError;
  const FakeHandle& handle = fakeHandleOf(file);
  size_t index = fakeFileIndex(handle.path);
  fakeFiles.at(index).second.append(static_cast<const char*>(bytes), length);
  fakeObserve("write", handle.path);
  return 0;
}

// A handle that is none of these fakes' (a held record of cache_files_fake)
// is left alone, as CloseHandle leaves what it cannot close.
void platformCloseHandle(PlatformHandle handle) {
  size_t place = reinterpret_cast<size_t>(handle);
  if (place == 0 || place > fakeHandles.size()) return;
  FakeHandle& open = fakeHandleOf(handle);
  open.open = false;
  if (!open.directory) fakeObserve("close", open.path);
}
