// The DLLs that a PE image names in its import table and in its delay-load
// import table, read from an image that may come from anywhere: the tables
// are followed only within the file, for at most kMaxImportedDlls entries
// each, and names longer than 255 bytes are cut.
#pragma once

#include <string>
#include <vector>

#include "producer/host/byte_io.h"
#include "producer/pe/image.h"

constexpr size_t kMaxImportedDlls = 4096;

struct ImportedDlls {
  std::vector<std::string> imported;     // loaded with the image
  std::vector<std::string> delayLoaded;  // loaded on the first call into them
};

// The names as the file holds them, in table order. Never throws for what
// the tables hold: a table that leaves the file ends where it leaves.
ImportedDlls readImportedDlls(const PeImage& image, const ByteSource& source);
