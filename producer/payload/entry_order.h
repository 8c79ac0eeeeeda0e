// The order of a payload's entries. A cached executable's first start
// writes the files on several threads while one thread decodes the stream
// in order:
// while a large file is decoded, the writers have only the small files
// decoded before it to write, and with every large file at one place in the
// stream (all the DLLs of a bin folder, say) they wait. So the large files
// are spread evenly among the small ones.
#pragma once

#include <cstdint>
#include <vector>

#include "producer/payload/folder_walk.h"

// Files of this size and more count as large.
constexpr uint64_t kSpreadEntryBytes = 256 * 1024;

// Reorders `entries` (the main program first, the others in name order):
// the main program stays first; the others keep their
// name order within the large ones and within the small ones, and the
// large ones are spread evenly among the small ones, each in the middle of
// its even share of them. Deterministic: the same entries give the same
// order.
void spreadLargeEntries(std::vector<FolderEntry>& entries);
