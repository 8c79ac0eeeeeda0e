// The content of the huge entry: more than 4 GiB, so that its size does not
// fit 32 bits, and different at every offset that a misplaced, repeated or
// lost chunk could land on.
#pragma once

#include <stdint.h>
#include <string.h>

inline constexpr uint64_t kHugeSize = (uint64_t{1} << 32) + 4097;

// Writes the `length` bytes at `offset` of the content to `out`.
inline void fillHugeContent(unsigned char* out, uint64_t offset, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    uint64_t at = offset + i;
    uint64_t block = at & ~uint64_t{4095};
    unsigned within = static_cast<unsigned>(at - block);
    out[i] = within < 8 ? static_cast<unsigned char>(block >> (8 * within))
                        : static_cast<unsigned char>(at * 7);
  }
}
