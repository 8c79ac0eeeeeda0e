// launcher/platform/tree_deletion.h, launcher/platform/handle_identity.h and
// launcher/platform/directory_listing.h over the file system of fake_tree.h. Every
// call is recorded in fakeCalls() with the path it was given or reached;
// a handle used after it was closed, or closed twice, is a fault.
#include <wchar.h>

#include <mutex>
#include <vector>

#include "launcher/platform/directory_listing.h"
#include "launcher/platform/handle_identity.h"
#include "launcher/platform/tree_deletion.h"
#include "tests/fakes/fake_calls.h"
#include "tests/fakes/fake_tree.h"

std::map<std::wstring, FakeEntry> fakeTree;
std::function<void(const std::string& call, const std::wstring& path)> fakeTreeObserver;

namespace {

// An open handle: the path it reached, the identity of the entry there when
// it was opened (a later entry at that path is another one), and whether a
// deletion is marked.
struct FakeHandle {
  std::wstring path;
  uint64_t identity;
  bool deleteOnClose;
  bool closed;
};

std::recursive_mutex mutex;
std::map<std::wstring, uint64_t> identities;
uint64_t nextIdentity = 1;
std::vector<FakeHandle*> handles;

std::wstring withoutPrefix(const std::wstring& path) {
  return path.compare(0, 4, L"\\\\?\\") == 0 ? path.substr(4) : path;
}

std::wstring parentOf(const std::wstring& path) {
  size_t separator = path.rfind(L'\\');
  return separator == std::wstring::npos ? L"" : path.substr(0, separator);
}

bool isDirectChild(const std::wstring& path, const std::wstring& directory) {
  return path.size() > directory.size() + 1 && path.compare(0, directory.size(), directory) == 0 &&
         path[directory.size()] == L'\\' && path.find(L'\\', directory.size() + 1) == std::wstring::npos;
}

bool isAtOrBelow(const std::wstring& path, const std::wstring& directory) {
  return path == directory ||
         (path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
          path[directory.size()] == L'\\');
}

void notify(const std::string& call, const std::wstring& path) {
  fakeCalls().record(call, 0, 0, path);
  if (fakeTreeObserver) fakeTreeObserver(call, path);
}

// The path that an open at `path` reaches: through a Unix link to its
// destination (as often as there are links), or empty when nothing is there.
std::wstring reach(std::wstring path) {
  for (int links = 0; links < 8; ++links) {
    auto found = fakeTree.find(path);
    if (found == fakeTree.end()) return L"";
    if (found->second.unixLinkTo.empty()) return path;
    path = found->second.unixLinkTo;
  }
  return L"";
}

uint64_t identityOf(const std::wstring& path) {
  auto found = identities.find(path);
  if (found != identities.end()) return found->second;
  return identities[path] = nextIdentity++;
}

FakeHandle* live(PlatformHandle handle, const char* call) {
  auto* fake = static_cast<FakeHandle*>(handle);
  if (fake->closed) fakeCalls().fault(std::string(call) + " on a closed handle");
  return fake;
}

bool hasChildren(const std::wstring& path) {
  for (const auto& entry : fakeTree) {
    if (isDirectChild(entry.first, path)) return true;
  }
  return false;
}

}  // namespace

void fakeTreeReset() {
  std::lock_guard<std::recursive_mutex> guard(mutex);
  fakeTree.clear();
  identities.clear();
  handles.clear();  // leaked on purpose: a test may still look at one
  fakeTreeObserver = nullptr;
}

void fakeTreeAddDirectory(const std::wstring& path) {
  FakeEntry directory;
  directory.attributes = 0x10;
  fakeTreeAdd(path, directory);
}

void fakeTreeAdd(const std::wstring& path, const FakeEntry& entry) {
  std::lock_guard<std::recursive_mutex> guard(mutex);
  for (std::wstring above = parentOf(path); above.size() > 2; above = parentOf(above)) {
    if (fakeTree.count(above) == 0) fakeTree[above].attributes = 0x10;
  }
  fakeTree[path] = entry;
  identities.erase(path);
}

void fakeTreeTargetGoneAfter(const std::wstring& target, uint32_t attempts) {
  if (attempts == 0) return;
  FakeEntry busy;
  busy.busyOpens = attempts - 1;
  fakeTreeAdd(target + L"\\in-use.dll", busy);
}

std::vector<std::wstring> fakeTreeBelow(const std::wstring& path) {
  std::lock_guard<std::recursive_mutex> guard(mutex);
  std::vector<std::wstring> below;
  for (const auto& entry : fakeTree) {
    if (isAtOrBelow(entry.first, path)) below.push_back(entry.first);
  }
  return below;
}

uint32_t platformOpenEntry(const wchar_t* path, PlatformEntryAccess access, PlatformHandle* handle) {
  fakeCalls().record("platformOpenEntry", 0, access, path);
  uint32_t error = 0;
  std::wstring reached;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    std::wstring name = withoutPrefix(path);
    reached = reach(name);
    *handle = kPlatformInvalidHandle;
    if (reached.empty()) {
      error = fakeTree.count(parentOf(name)) != 0 ? 2 : 3;  // ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
    } else if (access != kPlatformEntryToInspect && fakeTree[reached].busyOpens != 0) {
      --fakeTree[reached].busyOpens;
      error = 32;  // ERROR_SHARING_VIOLATION
    } else {
      auto* fake = new FakeHandle{reached, identityOf(reached), false, false};
      handles.push_back(fake);
      *handle = fake;
    }
  }
  if (fakeTreeObserver) fakeTreeObserver("platformOpenEntry", withoutPrefix(path));
  return error;
}

void platformCloseEntry(PlatformHandle handle) {
  std::wstring path;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    FakeHandle* fake = live(handle, "platformCloseEntry");
    fake->closed = true;
    path = fake->path;
    // The entry goes only while it is the one the handle was opened on: a
    // link renamed over it meanwhile stays, and so does its destination.
    if (fake->deleteOnClose && fakeTree.count(path) != 0 && identityOf(path) == fake->identity) {
      fakeTree.erase(path);
      identities.erase(path);
    }
  }
  notify("platformCloseEntry", path);
}

uint32_t platformHandleAttributes(PlatformHandle handle, uint32_t* attributes) {
  std::lock_guard<std::recursive_mutex> guard(mutex);
  FakeHandle* fake = live(handle, "platformHandleAttributes");
  auto found = fakeTree.find(fake->path);
  if (found == fakeTree.end()) return 2;
  *attributes = found->second.attributes;
  return 0;
}

uint32_t platformHandleFinalPath(PlatformHandle handle, wchar_t* finalPath) {
  std::wstring path;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    path = live(handle, "platformHandleFinalPath")->path;
  }
  std::wstring final = L"\\\\?\\" + path;
  if (final.size() + 1 > kPlatformFinalPathCapacity) return 122;  // ERROR_INSUFFICIENT_BUFFER
  wcscpy(finalPath, final.c_str());
  notify("platformHandleFinalPath", path);
  return 0;
}

uint32_t platformClearReadOnly(PlatformHandle handle, uint32_t attributes) {
  std::wstring path;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    path = live(handle, "platformClearReadOnly")->path;
    if (fakeTree.count(path) != 0) fakeTree[path].attributes = attributes & ~1u;
  }
  notify("platformClearReadOnly", path);
  return 0;
}

uint32_t platformDeleteThroughHandle(PlatformHandle handle) {
  uint32_t error = 0;
  std::wstring path;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    FakeHandle* fake = live(handle, "platformDeleteThroughHandle");
    path = fake->path;
    auto found = fakeTree.find(path);
    if (found == fakeTree.end()) {
      error = 2;
    } else if ((found->second.attributes & 1) != 0) {
      error = 5;  // ERROR_ACCESS_DENIED: read-only
    } else if ((found->second.attributes & 0x410) == 0x10 && hasChildren(path)) {
      error = 145;  // ERROR_DIR_NOT_EMPTY
    } else {
      fake->deleteOnClose = true;
    }
  }
  notify("platformDeleteThroughHandle", path);
  return error;
}

uint32_t platformRenameThroughHandle(PlatformHandle handle, const wchar_t* to) {
  std::wstring from;
  std::wstring destination = withoutPrefix(to);
  uint32_t error = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    FakeHandle* fake = live(handle, "platformRenameThroughHandle");
    from = fake->path;
    if (fakeTree.count(destination) != 0) {
      error = 183;  // ERROR_ALREADY_EXISTS
    } else if (fakeTree.count(parentOf(destination)) == 0) {
      error = 3;
    } else {
      std::map<std::wstring, FakeEntry> moved;
      for (auto entry = fakeTree.begin(); entry != fakeTree.end();) {
        if (isAtOrBelow(entry->first, from)) {
          moved[destination + entry->first.substr(from.size())] = entry->second;
          entry = fakeTree.erase(entry);
        } else {
          ++entry;
        }
      }
      fakeTree.insert(moved.begin(), moved.end());
      identities[destination] = fake->identity;
      identities.erase(from);
      fake->path = destination;
    }
  }
  notify("platformRenameThroughHandle", from + L" -> " + destination);
  return error;
}

uint32_t platformDeleteByReplacing(const wchar_t* path) {
  std::wstring name = withoutPrefix(path);
  uint32_t error = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    auto found = fakeTree.find(name);
    std::wstring reached = reach(name);
    if (found == fakeTree.end()) {
      error = 2;
    } else if ((found->second.attributes & 0x10) != 0 ||
               (!reached.empty() && (fakeTree[reached].attributes & 0x10) != 0)) {
      error = 5;  // a directory, or a link to one, cannot be replaced by a file
    } else {
      // The name alone goes: a link's destination stays.
      fakeTree.erase(found);
      identities.erase(name);
    }
  }
  notify("platformDeleteByReplacing", name);
  return error;
}

uint32_t platformFileAttributes(const wchar_t* path) {
  uint32_t attributes = kPlatformInvalidFileAttributes;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    std::wstring reached = reach(withoutPrefix(path));
    if (!reached.empty()) attributes = fakeTree[reached].attributes;
  }
  notify("platformFileAttributes", path);
  return attributes;
}

bool platformIsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

bool platformListOpenDirectory(PlatformHandle handle, PlatformListedItemFunction visit, void* context) {
  std::vector<std::pair<std::wstring, uint32_t>> listed;
  std::wstring path;
  {
    std::lock_guard<std::recursive_mutex> guard(mutex);
    path = live(handle, "platformListOpenDirectory")->path;
    for (const auto& entry : fakeTree) {
      if (!isDirectChild(entry.first, path)) continue;
      uint32_t attributes = entry.second.attributes;
      if (!entry.second.unixLinkTo.empty()) {
        std::wstring reached = reach(entry.second.unixLinkTo);
        bool toDirectory = !reached.empty() && (fakeTree[reached].attributes & 0x10) != 0;
        attributes = toDirectory ? 0x410 : 0x20;
      }
      listed.push_back({entry.first.substr(path.size() + 1), attributes});
    }
  }
  notify("platformListOpenDirectory", path);
  for (const auto& item : listed) {
    PlatformListedItem visited = {item.first.c_str(), item.second, 0, 0};
    if (!visit(context, visited)) return false;
  }
  return true;
}
