// Bytes that zstd cannot compress, so that a frame stores them as they are
// and they fill blocks of their own; the same bytes for the same seed. For
// the tests of both programs (header only: no Windows, no library).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

inline std::string noise(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}
