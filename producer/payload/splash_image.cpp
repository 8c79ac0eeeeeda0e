#include "producer/payload/splash_image.h"

#include <cstring>

#include "format/splash_format.h"
#include "producer/host/byte_io.h"
#include "producer/host/errors.h"

namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER; V4 (108) and V5 (124) extend it
constexpr uint32_t kCompressionRgb = 0;
constexpr uint32_t kCompressionBitfields = 3;

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

uint16_t le16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

void putLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

[[noreturn]] void refuse(const std::string& path, const std::string& reason) {
  throw ProducerError(path + ": not usable as the --splash image: " + reason);
}

// BI_BITFIELDS is taken only with the masks that BI_RGB means, which is how
// image editors write a 32-bit BMP with an alpha channel.
void checkMasks(const std::vector<uint8_t>& file, uint32_t headerSize, const std::string& path) {
  size_t at = kFileHeaderSize + kInfoHeaderSize;
  if (file.size() < at + 12) refuse(path, "the file ends inside its colour masks (truncated)");
  (void)headerSize;  // V4 and V5 keep the masks at the same place
  if (le32(file, at) != 0x00FF0000u || le32(file, at + 4) != 0x0000FF00u || le32(file, at + 8) != 0x000000FFu) {
    refuse(path, "BI_BITFIELDS with colour masks other than red 0xFF0000, green 0xFF00, blue 0xFF");
  }
}

}  // namespace

SplashImage parseSplashBitmap(const std::vector<uint8_t>& file, const std::string& path) {
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') {
    refuse(path, "not a BMP file (it does not begin with \"BM\"); give a 24- or 32-bit BMP");
  }
  if (file.size() < kFileHeaderSize + kInfoHeaderSize) refuse(path, "the file ends inside its headers (truncated)");
  uint32_t pixelOffset = le32(file, 10);
  uint32_t headerSize = le32(file, kFileHeaderSize);
  if (headerSize != kInfoHeaderSize && headerSize != 108 && headerSize != 124) {
    refuse(path, "a BMP header of " + std::to_string(headerSize) + " bytes; only the Windows headers of 40, 108 "
                 "or 124 bytes are read");
  }
  int32_t width = static_cast<int32_t>(le32(file, kFileHeaderSize + 4));
  int32_t height = static_cast<int32_t>(le32(file, kFileHeaderSize + 8));
  uint16_t planes = le16(file, kFileHeaderSize + 12);
  uint16_t bits = le16(file, kFileHeaderSize + 14);
  uint32_t compression = le32(file, kFileHeaderSize + 16);
  if (planes != 1) refuse(path, std::to_string(planes) + " planes; a BMP has one");
  if (bits != 24 && bits != 32) {
    refuse(path, std::to_string(bits) + " bits per pixel; only 24- and 32-bit images are taken");
  }
  if (compression == kCompressionBitfields && bits == 32) {
    checkMasks(file, headerSize, path);
  } else if (compression != kCompressionRgb) {
    refuse(path, "compressed (compression " + std::to_string(compression) +
                 "); only uncompressed images (BI_RGB, or BI_BITFIELDS at 32 bits) are taken");
  }
  bool topDown = height < 0;
  int64_t rows = topDown ? -static_cast<int64_t>(height) : height;
  if (width < 1 || rows < 1 || width > static_cast<int32_t>(kSplashMaxSide) || rows > kSplashMaxSide) {
    refuse(path, std::to_string(width) + " by " + std::to_string(rows) + " pixels; each side must be 1 to " +
                 std::to_string(kSplashMaxSide));
  }
  uint64_t stride = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
  if (pixelOffset < kFileHeaderSize + headerSize || pixelOffset + stride * rows > file.size()) {
    refuse(path, "the file ends before its " + std::to_string(rows) + " rows of pixels (truncated)");
  }
  SplashImage image;
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(rows);
  image.pixels.resize(static_cast<size_t>(image.width) * image.height * kSplashBytesPerPixel);
  size_t bytesPerPixel = bits / 8;
  for (uint32_t y = 0; y < image.height; ++y) {
    uint32_t sourceRow = topDown ? y : image.height - 1 - y;
    const uint8_t* in = file.data() + pixelOffset + stride * sourceRow;
    uint8_t* out = image.pixels.data() + static_cast<size_t>(y) * image.width * kSplashBytesPerPixel;
    for (uint32_t x = 0; x < image.width; ++x, in += bytesPerPixel, out += kSplashBytesPerPixel) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 0;
    }
  }
  return image;
}

SplashImage readSplashBitmap(const std::string& path) {
  return parseSplashBitmap(readWholeFile(path), path);
}

std::vector<uint8_t> splashRecord(const SplashImage& image, uint64_t declaredTotal) {
  std::vector<uint8_t> out(kSplashMagic, kSplashMagic + sizeof kSplashMagic);
  putLe(out, kSplashVersion, 2);
  putLe(out, 0, 2);
  putLe(out, image.width, 4);
  putLe(out, image.height, 4);
  putLe(out, declaredTotal, 8);
  out.insert(out.end(), image.pixels.begin(), image.pixels.end());
  return out;
}
