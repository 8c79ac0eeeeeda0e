// The scripted directory tree behind tests/fakes/directory_listing_fake.cpp.
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

struct FakeListingEntry {
  std::wstring name;
  uint32_t attributes;  // 0x10 directory, 0x400 reparse point
};

struct FakeListingScript {
  // What each directory (full path) lists, in order.
  std::map<std::wstring, std::vector<FakeListingEntry>> directories;
  // Links whose removal fails (as under Wine, with ERROR_DIR_NOT_EMPTY).
  std::set<std::wstring> unremovable;
};

// A new script; the default lists nothing anywhere.
void fakeListingReset(const FakeListingScript& script);
