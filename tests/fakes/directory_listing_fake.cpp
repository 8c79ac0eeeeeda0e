// platform/directory_listing.h over a scripted tree (fake_listing.h). Every
// listing and removal is recorded in fakeCalls(); a listing of a directory
// that is a link, or one that is not in the script, lists nothing.
#include "platform/directory_listing.h"

#include <map>
#include <string.h>

#include "tests/fakes/fake_calls.h"
#include "tests/fakes/fake_listing.h"

namespace {
FakeListingScript script;
std::mutex mutex;

struct Listing {
  std::vector<FakeListingEntry> entries;
  size_t next;
};

void fill(const FakeListingEntry& from, PlatformDirectoryEntry* entry) {
  wcsncpy(entry->name, from.name.c_str(), kPlatformEntryNameCapacity - 1);
  entry->name[kPlatformEntryNameCapacity - 1] = L'\0';
  entry->attributes = from.attributes;
}
}  // namespace

void fakeListingReset(const FakeListingScript& newScript) {
  std::lock_guard<std::mutex> guard(mutex);
  script = newScript;
}

PlatformHandle platformListFirst(const wchar_t* directory, PlatformDirectoryEntry* entry) {
  fakeCalls().record("platformListFirst", 0, 0, directory);
  std::lock_guard<std::mutex> guard(mutex);
  auto found = script.directories.find(directory);
  if (found == script.directories.end() || found->second.empty()) return nullptr;
  auto* listing = new Listing{found->second, 1};
  fill(listing->entries[0], entry);
  return listing;
}

bool platformListNext(PlatformHandle handle, PlatformDirectoryEntry* entry) {
  auto* listing = static_cast<Listing*>(handle);
  if (listing->next == listing->entries.size()) return false;
  fill(listing->entries[listing->next++], entry);
  return true;
}

void platformListClose(PlatformHandle handle) {
  fakeCalls().record("platformListClose");
  delete static_cast<Listing*>(handle);
}

uint32_t platformRemoveDirectory(const wchar_t* path) {
  fakeCalls().record("platformRemoveDirectory", 0, 0, path);
  std::lock_guard<std::mutex> guard(mutex);
  return script.unremovable.count(path) != 0 ? 145 : 0;  // ERROR_DIR_NOT_EMPTY
}
