#include "producer/pe/checksum.h"

#include <algorithm>

void PeChecksum::add(uint64_t offset, const uint8_t* data, size_t size) {
  size_t i = 0;
  if (size > 0 && (offset & 1)) {
    sum_ += uint64_t(data[0]) << 8;
    i = 1;
  }
  // Four words at a time: each 32-bit lane of the two accumulators sums
  // 16-bit words and is emptied before it could overflow. A 64-bit total
  // cannot overflow for any file a PE image can be (at most 4 GiB), so the
  // folding waits until finish().
  while (i + 8 <= size) {
    uint64_t even = 0, odd = 0;
    size_t stop = std::min(size - (size - i) % 8, i + 8 * 32768);
    for (; i < stop; i += 8) {
      uint64_t v = uint64_t(data[i]) | uint64_t(data[i + 1]) << 8 | uint64_t(data[i + 2]) << 16 |
                   uint64_t(data[i + 3]) << 24 | uint64_t(data[i + 4]) << 32 | uint64_t(data[i + 5]) << 40 |
                   uint64_t(data[i + 6]) << 48 | uint64_t(data[i + 7]) << 56;
      even += v & 0x0000FFFF0000FFFFull;
      odd += (v >> 16) & 0x0000FFFF0000FFFFull;
    }
    sum_ += (even & 0xFFFFFFFF) + (even >> 32) + (odd & 0xFFFFFFFF) + (odd >> 32);
  }
  for (; i + 1 < size; i += 2) sum_ += uint64_t(data[i]) | (uint64_t(data[i + 1]) << 8);
  if (i < size) sum_ += data[i];
}

uint32_t PeChecksum::finish(uint64_t fileLength) const {
  uint64_t folded = sum_;
  while (folded >> 16) folded = (folded & 0xFFFF) + (folded >> 16);
  return static_cast<uint32_t>(folded + fileLength);
}
