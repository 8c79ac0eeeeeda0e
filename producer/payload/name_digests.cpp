#include "producer/payload/name_digests.h"

#include <cstring>

#include "producer/host/sha256.h"
#include "producer/payload/name_check.h"

size_t NameDigestSet::insert(const std::u16string& name, size_t index) {
  std::u16string key = caseFoldKey(name);
  Sha256 hash;
  for (char16_t unit : key) {
    uint8_t bytes[2] = {static_cast<uint8_t>(unit & 0xFF), static_cast<uint8_t>(unit >> 8)};
    hash.add(bytes, 2);
  }
  std::array<uint8_t, 32> full = hash.finish();
  std::array<uint8_t, 16> digest;
  std::memcpy(digest.data(), full.data(), digest.size());
  auto [it, inserted] = seen_.emplace(digest, static_cast<uint32_t>(index));
  return inserted ? SIZE_MAX : it->second;
}
