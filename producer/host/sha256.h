// SHA-256 (FIPS 180-4), fed in pieces: the digest that names a cached
// payload's directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class Sha256 {
 public:
  Sha256();
  void add(const uint8_t* data, size_t size);
  // The digest of everything added; the object is not used afterwards.
  std::array<uint8_t, 32> finish();

 private:
  void block(const uint8_t* bytes);
  uint32_t state_[8];
  uint8_t pending_[64];
  size_t pendingSize_ = 0;
  uint64_t totalBytes_ = 0;
};
