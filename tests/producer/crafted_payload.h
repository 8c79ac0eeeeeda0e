// Executables carrying payloads that the packer would never write: entry
// streams made here byte for byte, so that names may hold anything a file
// from elsewhere could hold (newlines, escape sequences, C1 controls).
#pragma once

#include <string>
#include <vector>

struct CraftedEntry {
  std::u16string name;  // any units but zero
  std::string data;
};

// The entry stream of `entries` followed by the end marker, with no check of
// the names.
std::string craftedEntryStream(const std::vector<CraftedEntry>& entries);

// Writes to `path` the launcher stub carrying `entryStream` as its payload
// ("QVH", one zstd frame over the stream, the trailer); returns `path`.
std::string writeCraftedExecutable(const std::string& path, const std::string& entryStream);
