// The splash record: constants only, shared by the launcher and the packer
// (no Win32, no launcher state).
//
// The record is resource kPayloadResourceType/kSplashResourceId of the
// executable, beside the payload, written by `kestav-onefile pack --splash`.
// An executable without it never shows a window of its own while it
// installs; a launcher that does not know the identifier ignores it.
// Layout, little-endian:
//   0   4 bytes  kSplashMagic
//   4   u16      kSplashVersion
//   6   u16      zero
//   8   u32      the image's width W in pixels, 1 to kSplashMaxSide
//   12  u32      its height H in pixels, 1 to kSplashMaxSide
//   16  u64      the payload's declared total: the sum of its entries' sizes,
//                what the progress bar counts the installed bytes against
//   24  W*H*4    the pixels, rows from the top, each pixel blue, green, red
//                and an unused byte (a top-down 32-bit BI_RGB bitmap)
// The packer reads the image from a 24- or 32-bit BMP and writes it in this
// one form, so that the launcher hands the pixels to GDI as they lie.
#pragma once

#include <stdint.h>

inline constexpr uint16_t kSplashResourceId = 29;
inline constexpr char kSplashMagic[] = {'K', 'O', 'F', 'S'};
inline constexpr uint16_t kSplashVersion = 1;
inline constexpr uint32_t kSplashMaxSide = 2048;
inline constexpr uint32_t kSplashBytesPerPixel = 4;
inline constexpr uint32_t kSplashMagicOffset = 0;
inline constexpr uint32_t kSplashVersionOffset = 4;
inline constexpr uint32_t kSplashWidthOffset = 8;
inline constexpr uint32_t kSplashHeightOffset = 12;
inline constexpr uint32_t kSplashTotalOffset = 16;
// The fixed part's size, where the pixels begin.
inline constexpr uint32_t kSplashHeaderSize = 24;

// The launcher shows the window only when the child has not started this
// long after the launch began, and closes it this long after the child
// started at the latest.
inline constexpr uint32_t kSplashDelayMilliseconds = 400;
inline constexpr uint32_t kSplashLongestAfterStartMilliseconds = 10000;
