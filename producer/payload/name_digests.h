// The duplicate check of the read-back commands, in memory that stays
// small however many entries a payload declares: each name is kept as a
// 16-byte digest of its case-folded form, not as text, and the earlier
// entry is named by its number. kMaxReadBackEntries caps the count.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// More entries than any application holds (a payload of this packer has
// one per file); list, verify and extract refuse a payload that declares
// more, so that their time and memory stay bounded.
constexpr size_t kMaxReadBackEntries = 1000000;

class NameDigestSet {
 public:
  // Adds the name of entry `index`; returns the index of an earlier entry
  // whose name is the same when letter case is ignored, or SIZE_MAX.
  size_t insert(const std::u16string& name, size_t index);

 private:
  std::map<std::array<uint8_t, 16>, uint32_t> seen_;
};
