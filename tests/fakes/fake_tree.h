// The scripted target directory behind tests/fakes/tree_deletion_fake.cpp.
#pragma once

#include <stdint.h>

#include <set>
#include <string>

struct FakeTreeScript {
  // The directory is gone once this many deletion attempts have been made
  // (0: absent from the start; a large number: never removable).
  uint32_t goneAfter = 0;
  // Nonzero: after this many attempts the path is a plain file.
  uint32_t notDirectoryAfter = 0;
  // Files (full paths) that are links: the system finds them elsewhere.
  // Every other path is found at itself.
  std::set<std::wstring> fileLinks;
  // File links whose removal fails.
  std::set<std::wstring> unremovableFileLinks;
};

// A new script; the attempt count starts again at 0.
void fakeTreeReset(const FakeTreeScript& script);
