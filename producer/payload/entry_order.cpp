#include "producer/payload/entry_order.h"

#include <utility>

void spreadLargeEntries(std::vector<FolderEntry>& entries) {
  if (entries.size() < 3) return;
  std::vector<FolderEntry> large, small;
  for (size_t i = 1; i < entries.size(); ++i) {
    (entries[i].size >= kSpreadEntryBytes ? large : small).push_back(std::move(entries[i]));
  }
  entries.resize(1);
  // Large file k goes after the first (k + 1/2) * small / large small
  // files: in the middle of its share, so that the writers have small files
  // to write when it comes, and a lone large file lies halfway.
  size_t next = 0;
  for (size_t i = 0; i < small.size(); ++i) {
    while (next < large.size() && (2 * next + 1) * small.size() <= 2 * i * large.size()) {
      entries.push_back(std::move(large[next++]));
    }
    entries.push_back(std::move(small[i]));
  }
  while (next < large.size()) entries.push_back(std::move(large[next++]));
}
