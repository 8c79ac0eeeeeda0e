// One zstd frame over everything written to it, made with the host's
// libzstd streaming compressor. Its header always declares a window of
// 2^27 bytes, no content size, not single-segment, no dictionary, and a
// content checksum unless the settings turn it off (descriptor byte 0x04,
// or 0x00 without it; window byte 0x88), so the launcher's decoder accepts
// it whatever the input's size.
#pragma once

#include <cstdint>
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

// The number of worker threads that `settings` asks for, resolved.
int resolvedThreads(const FrameSettings& settings);

class ZstdFrameWriter : public ByteSink {
 public:
  // Throws ProducerError for a level outside zstd's range.
  ZstdFrameWriter(const FrameSettings& settings, ByteSink& out);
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
  std::vector<uint8_t> buffer_;
  bool started_ = false;
  // The last byte written so far, held back for finish() (see write()).
  uint8_t heldByte_ = 0;
  bool holdingByte_ = false;
};
