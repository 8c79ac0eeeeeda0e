// One zstd frame over everything written to it, made with the host's
// libzstd streaming compressor. Its header always declares a window of
// 2^27 bytes, no content size, not single-segment, no dictionary, and a
// content checksum unless the settings turn it off (descriptor byte 0x04,
// or 0x00 without it; window byte 0x88), so the launcher's decoder accepts
// it whatever the input's size.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "format/payload_format.h"
#include "producer/host/byte_io.h"

struct FrameSettings {
  int level = 19;            // 19 by default: within a few percent of the best ratio
  int threads = 0;           // worker threads; 0: one per processor
  bool longDistance = true;  // long-distance matching over the whole window
  bool checksum = true;      // the content checksum at the frame's end
};

constexpr int kFrameWindowLog = kPayloadFrameWindowLog;

// How the compressor splits its work, the same for every --threads value so
// that the bytes are too: jobs of 8 MiB, each seeing the 8 MiB before it in
// full (overlap log 8 of 9: half of the 16 MiB that level 19 would take),
// so that a folder of 130 MB keeps 15 processors busy; and a denser
// long-distance match finder (one position in 8 hashed, matches from 16
// bytes, 16-entry buckets, where zstd's defaults are 1 in 128, 64 bytes
// and 8) that finds across the whole 2^27 window most of what the smaller
// overlap leaves out. Denser still costs more time than it saves bytes: the
// finder runs one job after another. bench/README.md has the figures.
constexpr int kFrameJobBytes = 8 << 20;
constexpr int kFrameOverlapLog = 8;
constexpr int kFrameLdmHashLog = 24;
constexpr int kFrameLdmHashRateLog = 3;
constexpr int kFrameLdmMinMatch = 16;
constexpr int kFrameLdmBucketSizeLog = 4;

// Told, while the frame is made, how many bytes of input the compressor has
// worked through so far.
using FrameProgress = std::function<void(uint64_t bytesCompressed)>;

// The number of worker threads that `settings` asks for, resolved.
int resolvedThreads(const FrameSettings& settings);

class ZstdFrameWriter : public ByteSink {
 public:
  // Throws ProducerError for a level outside zstd's range.
  ZstdFrameWriter(const FrameSettings& settings, ByteSink& out, FrameProgress progress = nullptr);
  ~ZstdFrameWriter() override;
  ZstdFrameWriter(const ZstdFrameWriter&) = delete;
  ZstdFrameWriter& operator=(const ZstdFrameWriter&) = delete;
  void write(const uint8_t* data, size_t size) override;
  // Ends the frame and flushes all of it to `out`.
  void finish();

 private:
  void drive(const uint8_t* data, size_t size, int mode);
  struct ZSTD_CCtx_s* context_;
  ByteSink& out_;
  FrameProgress progress_;
  std::vector<uint8_t> buffer_;
  bool started_ = false;
  // The last byte written so far, held back for finish() (see write()).
  uint8_t heldByte_ = 0;
  bool holdingByte_ = false;
};
