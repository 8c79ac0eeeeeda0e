#include "launcher/shared/splash.h"

#include "format/payload_format.h"
#include "format/splash_format.h"
#include "launcher/platform/process_identity.h"
#include "launcher/platform/resources.h"
#include "launcher/platform/splash_window.h"

static PlatformSplashPicture splashPicture;
static PlatformSplashProgress splashProgress;
// True once the window's thread runs; read by the writers and the child's
// start, written once on the main thread before any writer starts.
static bool splashActive;

static uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The record's picture and total; false for a record that the packer would
// not have written.
static bool readSplashRecord(const uint8_t* record, uint32_t size) {
  if (size < kSplashHeaderSize) return false;
  for (uint32_t i = 0; i < sizeof kSplashMagic; ++i) {
    if (record[kSplashMagicOffset + i] != static_cast<uint8_t>(kSplashMagic[i])) return false;
  }
  if ((record[kSplashVersionOffset] | (record[kSplashVersionOffset + 1] << 8)) != kSplashVersion) return false;
  uint32_t width = le32(record + kSplashWidthOffset), height = le32(record + kSplashHeightOffset);
  if (width == 0 || height == 0 || width > kSplashMaxSide || height > kSplashMaxSide) return false;
  if (size - kSplashHeaderSize != width * height * kSplashBytesPerPixel) return false;
  splashPicture.pixels = record + kSplashHeaderSize;
  splashPicture.width = width;
  splashPicture.height = height;
  splashProgress.totalBytes =
      static_cast<uint64_t>(le32(record + kSplashTotalOffset)) |
      (static_cast<uint64_t>(le32(record + kSplashTotalOffset + 4)) << 32);
  return true;
}

void beginSplash() {
  void* resource = platformFindResource(kSplashResourceId, kPayloadResourceType);
  if (resource == nullptr) return;
  const uint8_t* record = platformLockResource(resource);
  if (record == nullptr || !readSplashRecord(record, platformResourceSize(resource))) return;
  splashActive = platformStartSplash(&splashPicture, &splashProgress, kSplashDelayMilliseconds,
                                     kSplashLongestAfterStartMilliseconds);
}

void splashCountInstalled(uint64_t bytes) {
  if (splashActive) __atomic_fetch_add(&splashProgress.installedBytes, bytes, __ATOMIC_RELAXED);
}

void splashChildRunning(void* process) {
  if (splashActive) __atomic_store_n(&splashProgress.childProcessId, platformProcessIdOf(process), __ATOMIC_RELEASE);
}

void splashChildEnded() {
  if (splashActive) __atomic_store_n(&splashProgress.childEnded, 1u, __ATOMIC_RELEASE);
}
