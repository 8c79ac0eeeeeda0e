// Fuzz target: the launcher's entry-stream parsing, name checks and
// directory creation (readExact, extractEntries, the extraction's tree)
// over an entry stream of the fuzzer's choosing, compressed into one real
// zstd frame.
//
// Input: 5 bytes of setup, then the entry stream.
//   byte 0   bits 0-2  the target directory's length (table below)
//            bit 3     a padding entry first, so that the fuzzed fields
//                      straddle the end of the 131072-byte output window
//            bit 4     a disk that fills up
//   bytes 1-2          where the fuzzed part starts, relative to the window's
//                      end: -2048 to +2047 bytes
//   bytes 3-4          the disk's capacity in units of 64 bytes
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "extract_harness.h"

static const size_t kTargetLengths[8] = {0, 60, 1000, 1019, 2040, 4000, 4090, 4094};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  ExtractionSetup setup;
  size_t length = kTargetLengths[data[0] & 7];
  setup.targetDirectory = length == 0 ? standardTargetDirectory() : targetDirectoryOfLength(length);
  std::string stream;
  if (data[0] & 8) {
    size_t offset = (data[1] | (data[2] << 8)) % 4096;
    size_t padding = 131072 - 12 - 2048 + offset;
    stream.append("p\0\0\0", 4);
    for (int i = 0; i < 8; ++i) stream += static_cast<char>((static_cast<uint64_t>(padding) >> (8 * i)) & 0xFF);
    for (size_t i = 0; i < padding; ++i) stream += static_cast<char>(i * 7);
  }
  if (data[0] & 16) setup.diskCapacity = 64u * (data[3] | (data[4] << 8));
  stream.append(reinterpret_cast<const char*>(data + 5), size - 5);
  runAndCheckExtraction(setup, compressForFuzzing(stream), stream, true);
  return 0;
}
