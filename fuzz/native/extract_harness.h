// Runs the launcher's own extraction (openPayloadReader, extractEntries,
// closePayloadReader, compiled natively) over a compressed region, against
// the in-memory file system, and checks the outcome against a reference
// reading of the decompressed entry stream. Any disagreement, and any path
// that leaves the target directory (memory_fs.h), ends the process through
// abort(): libFuzzer records the input as a crash.
#pragma once

#include <stdint.h>

#include <string>

struct ExtractionSetup {
  std::u16string targetDirectory;
  uint64_t diskCapacity = UINT64_MAX;
};

// The target directory that the build's template gives with the stand-in's
// temporary directory, process id and time.
std::u16string standardTargetDirectory();

// A target directory of exactly `length` units (at least the standard one's
// length), made longer with components of 'x' below the standard one.
std::u16string targetDirectoryOfLength(size_t length);

// Runs the extraction over `compressed` and checks it. `decoded` is what the
// region decompresses to as far as a reference decoder got (the whole entry
// stream and more, or less when the data is damaged); `decodedIsExact` says
// that the reference decoder reached either the region's end or an error,
// so that a launcher that read more than `decoded` holds is at fault.
void runAndCheckExtraction(const ExtractionSetup& setup, const std::string& compressed,
                           const std::string& decoded, bool decodedIsExact);

// One zstd frame of `content` at a fast level, as a producer could write it.
std::string compressForFuzzing(const std::string& content);
