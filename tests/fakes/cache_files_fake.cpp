// launcher/platform/cache_files.h over an in-memory tree (platform_fakes.h). A held
// record's handle is a heap copy of its path; platformCloseHandle of the
// files fake (or the real one) is never asked to close it in these tests,
// and the few it leaks end with the test process.
#include "launcher/platform/cache_files.h"

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tests/fakes/platform_fakes.h"
#include "tests/fakes/resolved_path.h"

std::map<std::wstring, FakeCacheItem> fakeCacheTree;
std::vector<std::wstring> fakeCacheListings;
uint64_t fakeCacheNextWriteTime = 1;

void fakeCacheAddDirectory(const std::wstring& path) { fakeCacheTree[path].attributes = kPlatformAttributeDirectory; }

void fakeCacheAddFile(const std::wstring& path, const std::string& bytes, uint64_t lastWrite) {
  FakeCacheItem& item = fakeCacheTree[path];
  item.attributes = 0;
  item.size = bytes.size();
  item.lastWrite = lastWrite;
  item.bytes = bytes;
}

static bool isChildOf(const std::wstring& path, const std::wstring& directory) {
  return path.size() > directory.size() + 1 && path.compare(0, directory.size(), directory) == 0 &&
         path[directory.size()] == L'\\' && path.find(L'\\', directory.size() + 1) == std::wstring::npos;
}

bool platformListDirectory(const wchar_t* directory, PlatformListedItemFunction visit, void* context) {
  std::wstring parent = resolvedPath<std::wstring>(directory);
  fakeCacheListings.push_back(parent);
  auto found = fakeCacheTree.find(parent);
  if (found == fakeCacheTree.end() || (found->second.attributes & kPlatformAttributeDirectory) == 0 ||
      (found->second.attributes & kPlatformAttributeReparsePoint) != 0) {
    SetLastError(kPlatformErrorPathNotFound);
    return false;
  }
  // A copy: a visit may not change the tree, but the listing must not see
  // its own effects either way.
  std::vector<std::pair<std::wstring, FakeCacheItem>> children;
  for (const auto& [path, item] : fakeCacheTree) {
    if (isChildOf(path, parent)) children.emplace_back(path.substr(parent.size() + 1), item);
  }
  for (const auto& [name, item] : children) {
    bool isDirectory = (item.attributes & kPlatformAttributeDirectory) != 0;
    PlatformListedItem listed = {name.c_str(), item.attributes == 0 ? 0x80u : item.attributes,  // FILE_ATTRIBUTE_NORMAL
                                 isDirectory ? 0 : item.size, item.lastWrite,
                                 item.lastWrite + (item.changedSinceWrite ? 1 : 0)};
    if (!visit(context, listed)) return false;
  }
  return true;
}

uint32_t platformListedAttributes(const wchar_t* path) {
  auto found = fakeCacheTree.find(resolvedPath<std::wstring>(path));
  if (found == fakeCacheTree.end()) return kPlatformInvalidFileAttributes;
  return found->second.attributes == 0 ? 0x80u : found->second.attributes;
}

uint32_t platformEntryFinalPath(const wchar_t* path, wchar_t* finalPath) {
  std::wstring resolved = resolvedPath<std::wstring>(path);
  auto found = fakeCacheTree.find(resolved);
  if (found == fakeCacheTree.end()) return kPlatformErrorFileNotFound;
  std::wstring result = L"\\\\?\\" + (found->second.finalPath.empty() ? resolved : found->second.finalPath);
  if (result.size() >= kPlatformFinalPathCapacity) return 122;  // ERROR_INSUFFICIENT_BUFFER
  wcscpy(finalPath, result.c_str());
  return 0;
}

PlatformHandle platformOpenHeldForReading(const wchar_t* path) {
  auto found = fakeCacheTree.find(resolvedPath<std::wstring>(path));
  if (found == fakeCacheTree.end() || (found->second.attributes & kPlatformAttributeDirectory) != 0) {
    return kPlatformInvalidHandle;
  }
  return _wcsdup(found->first.c_str());
}

bool platformReadWholeFile(PlatformHandle file, uint32_t maxBytes, uint8_t** bytes, uint32_t* size) {
  auto found = fakeCacheTree.find(static_cast<const wchar_t*>(file));
  if (found == fakeCacheTree.end() || found->second.bytes.size() > maxBytes) return false;
  const std::string& content = found->second.bytes;
  uint8_t* copy = static_cast<uint8_t*>(malloc(content.size() + 1));
  memcpy(copy, content.data(), content.size());
  *bytes = copy;
  *size = static_cast<uint32_t>(content.size());
  return true;
}

uint32_t platformWriteNewFile(const wchar_t* path, const uint8_t* bytes, uint32_t size) {
  if (fakeCacheTree.count(path) != 0) return ERROR_FILE_EXISTS;
  fakeCacheAddFile(path, std::string(reinterpret_cast<const char*>(bytes), size), fakeCacheNextWriteTime++);
  return 0;
}


