// The PE image checksum (the optional header's CheckSum field): the one's
// complement sum of the file's 16-bit little-endian words, the checksum
// field itself counted as zero, folded to 16 bits, plus the file's length.
#pragma once

#include <cstddef>
#include <cstdint>

class PeChecksum {
 public:
  // Adds bytes that lie at `offset` in the file. Any order, any split: the
  // sum is commutative, so bytes may be added as they are written and fields
  // patched later added on their own (their placeholders having been zero).
  void add(uint64_t offset, const uint8_t* data, size_t size);
  // The checksum of a file of `fileLength` bytes whose every byte was added
  // once, the checksum field as zero.
  uint32_t finish(uint64_t fileLength) const;

 private:
  uint64_t sum_ = 0;
};
