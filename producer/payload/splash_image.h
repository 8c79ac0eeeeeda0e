// The splash image of `pack --splash`: a BMP file read and checked, and the
// splash record (format/splash_format.h) that carries it in the executable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SplashImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // rows from the top, blue, green, red, unused
};

// Reads a BMP: 24 or 32 bits per pixel, uncompressed (BI_RGB) or, for 32
// bits, BI_BITFIELDS with the masks of BI_RGB (red 0xFF0000, green 0xFF00,
// blue 0xFF); rows from the bottom or the top; sides of 1 to the record's
// limit. Anything else (another format, a palette, compression, a file that
// ends before its pixels) is refused with a ProducerError "PATH: reason".
SplashImage readSplashBitmap(const std::string& path);
SplashImage parseSplashBitmap(const std::vector<uint8_t>& file, const std::string& path);

// The record's bytes for `image`, with the payload's declared total.
std::vector<uint8_t> splashRecord(const SplashImage& image, uint64_t declaredTotal);
