#include "cache_stand_in.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <vector>

#include "format/cache_format.h"
#include "format/payload_format.h"
#include "launcher/child/own_module_path.h"
#include "launcher/extraction/extraction_tree.h"
#include "launcher/platform/cache_files.h"
#include "launcher/platform/directory_listing.h"
#include "launcher/platform/files.h"
#include "launcher/platform/name_comparison.h"
#include "launcher/platform/private_directory.h"
#include "launcher/platform/resources.h"
#include "launcher/platform/worker_threads.h"
#include "stand_in/wide_runtime.h"
#include "tests/fakes/resolved_path.h"

namespace cachefs {
namespace {

struct Item {
  uint32_t attributes;
  uint64_t size;
  uint64_t lastWrite;
  std::string bytes;
};

struct State {
  std::map<std::u16string, Item> tree;
  std::vector<bool> handlesOpen;
  // The mode record in a block of exactly its size, so that a read past
  // its end is one past the block.
  std::vector<uint8_t> modeRecord;
  bool modeRecordPresent = false;
};
State state;

const std::u16string kCache = u"C:\\cache";
const std::u16string kT = kCache + u"\\app-0123456789abcdef";

std::u16string unitsOf(const wchar_t* text) {
  std::u16string out;
  for (size_t i = 0; text[i] != 0; ++i) out += static_cast<char16_t>(text[i]);
  return out;
}

bool insideT(const std::u16string& path) {
  return path == kT || (path.size() > kT.size() && path.compare(0, kT.size(), kT) == 0 && path[kT.size()] == u'\\');
}

// Every path the readers hand to the system must resolve inside T.
std::u16string checked(const wchar_t* path, const char* call) {
  std::u16string where = resolvedPath(unitsOf(path));
  if (!insideT(where)) {
    fprintf(stderr, "%s outside the cache directory: ", call);
    for (char16_t unit : unitsOf(path)) fputc(unit < 0x80 ? static_cast<int>(unit) : '?', stderr);
    fputc('\n', stderr);
    abort();
  }
  return where;
}

void addShape(const std::u16string& top) {
  state.tree[top] = {0x10, 0, 0, ""};
  state.tree[top + u"\\app.exe"] = {0x80, 10, 100, ""};
  state.tree[top + u"\\lib"] = {0x10, 0, 0, ""};
  state.tree[top + u"\\lib\\x.dll"] = {0x80, 11, 200, ""};
}

}  // namespace

const std::u16string& cacheDirectory() { return kT; }
const char* expectedDigest() { return "0123456789abcdef"; }

void resetTree(const std::string& record) {
  state.tree.clear();
  state.handlesOpen.clear();
  state.tree[kCache] = {0x10, 0, 0, ""};
  addShape(kT);
  addShape(kCache + u"\\other");
  state.tree[kT + u"\\.kestav-onefile-complete"] = {0x80, record.size(), 300, record};
}

void setModeRecord(const std::string& bytes, bool present) {
  state.modeRecord.assign(bytes.begin(), bytes.end());
  state.modeRecord.shrink_to_fit();
  state.modeRecordPresent = present;
}

uint32_t openRecordHandles() {
  uint32_t open = 0;
  for (bool each : state.handlesOpen) open += each ? 1 : 0;
  return open;
}

}  // namespace cachefs

// ---- the child room's own path -----------------------------------------------
// Set by the child's environment step, which the cache's readers are linked
// without; a record written here names an empty executable path.
wchar_t ownModulePath[kOwnModulePathCapacity];

using cachefs::state;

// ---- the extraction's tree ----------------------------------------------------
// The readers are fuzzed without an extraction: no directory is held, and
// the record lists every directory by its path.
PlatformHandle heldTreeDirectory(const wchar_t*) { return nullptr; }

uint32_t platformListOpenDirectory(PlatformHandle, PlatformListedItemFunction, void*) {
  return 6;  // ERROR_INVALID_HANDLE: there are no handles here
}

// ---- cache_files -------------------------------------------------------------

uint32_t platformListDirectory(const wchar_t* directory, PlatformListedItemFunction visit, void* context) {
  std::u16string parent = cachefs::checked(directory, "a listing");
  auto found = state.tree.find(parent);
  if (found == state.tree.end() || (found->second.attributes & 0x10) == 0) return 3;  // ERROR_PATH_NOT_FOUND
  std::vector<std::pair<std::u16string, cachefs::Item>> children;
  for (const auto& [path, item] : state.tree) {
    if (path.size() > parent.size() + 1 && path.compare(0, parent.size(), parent) == 0 &&
        path[parent.size()] == u'\\' && path.find(u'\\', parent.size() + 1) == std::u16string::npos) {
      children.emplace_back(path.substr(parent.size() + 1), item);
    }
  }
  for (const auto& [name, item] : children) {
    std::vector<wchar_t> units(name.begin(), name.end());
    units.push_back(0);
    // A change time after the last write: the check asks where each file is.
    PlatformListedItem listed = {units.data(), item.attributes, item.size, item.lastWrite, item.lastWrite + 1};
    if (!visit(context, listed)) return kPlatformListingStopped;
  }
  return 0;
}

uint32_t platformListedAttributes(const wchar_t* path) {
  auto found = state.tree.find(cachefs::checked(path, "an attribute query"));
  return found == state.tree.end() ? kPlatformInvalidFileAttributes : found->second.attributes;
}

// Every item is itself: the final path is the path it was found at.
uint32_t platformEntryFinalPath(const wchar_t* path, wchar_t* finalPath) {
  std::u16string where = cachefs::checked(path, "a final path");
  if (state.tree.count(where) == 0) return 2;  // ERROR_FILE_NOT_FOUND
  std::u16string result = u"\\\\?\\" + where;
  if (result.size() >= kPlatformFinalPathCapacity) return 122;  // ERROR_INSUFFICIENT_BUFFER
  for (size_t i = 0; i < result.size(); ++i) finalPath[i] = static_cast<wchar_t>(result[i]);
  finalPath[result.size()] = 0;
  return 0;
}

// A handle is 0x20000 + its index among the opens.
PlatformHandle platformOpenHeldForReading(const wchar_t* path) {
  std::u16string key = cachefs::checked(path, "an open");
  if (state.tree.count(key) == 0) return kPlatformInvalidHandle;
  state.handlesOpen.push_back(true);
  return reinterpret_cast<PlatformHandle>(static_cast<intptr_t>(0x20000 + state.handlesOpen.size() - 1));
}

bool platformReadWholeFile(PlatformHandle, uint32_t maxBytes, uint8_t** bytes, uint32_t* size) {
  const std::string& record = state.tree[cachefs::kT + u"\\.kestav-onefile-complete"].bytes;
  if (record.size() > maxBytes) return false;
  uint8_t* copy = static_cast<uint8_t*>(malloc(record.size() + 1));
  memcpy(copy, record.data(), record.size());
  *bytes = copy;
  *size = static_cast<uint32_t>(record.size());
  return true;
}

uint32_t platformWriteNewFile(const wchar_t*, const uint8_t*, uint32_t) { abort(); }

void platformCloseHandle(PlatformHandle handle) {
  intptr_t index = reinterpret_cast<intptr_t>(handle) - 0x20000;
  if (index < 0 || static_cast<size_t>(index) >= state.handlesOpen.size() || !state.handlesOpen[index]) {
    fprintf(stderr, "close of a handle that is not open\n");
    abort();
  }
  state.handlesOpen[index] = false;
}

// ---- ownership, names, workers, resources ------------------------------------

// The folding of A-Z only, as the runtime's _wcsicmp of the stand-ins.
bool platformSameNameIgnoringCase(const wchar_t* a, const wchar_t* b) { return kestav_wcsicmp(a, b) == 0; }

bool platformIsOwnedByUser(const wchar_t* path) {
  cachefs::checked(path, "an owner query");
  return true;
}

void platformStartWorkers(PlatformWorkers& workers, uint32_t, PlatformWorkFunction work, void* context) {
  workers.work = work;
  workers.context = context;
  workers.count = 0;
}

void platformJoinWorkers(PlatformWorkers& workers) { workers.work(workers.context); }

void* platformFindResource(uint16_t id, uint16_t type) {
  bool found = state.modeRecordPresent && id == kCacheModeResourceId && type == kPayloadResourceType;
  return found ? &state.modeRecord : nullptr;
}

const uint8_t* platformLockResource(void* resource) {
  return static_cast<std::vector<uint8_t>*>(resource)->data();
}

uint32_t platformResourceSize(void* resource) {
  return static_cast<uint32_t>(static_cast<std::vector<uint8_t>*>(resource)->size());
}
