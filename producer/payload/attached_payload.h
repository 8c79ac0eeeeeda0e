// Reading an attached payload back from an executable, for list, verify
// and extract: finding resource RT_RCDATA 27, checking its signature, and
// decoding its entry stream through a bounded window, as the launcher does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "producer/host/byte_io.h"

struct ZSTD_DCtx_s;

// Where the payload resource lies in the file.
struct PayloadLocation {
  uint64_t offset = 0;  // file offset of the resource's first byte
  uint32_t size = 0;    // N, as SizeofResource would report it
  uint32_t language = 0;
  size_t languages = 0; // how many languages RT_RCDATA 27 has
};

// Finds the payload resource (neutral language preferred) in the PE image
// `source`. Throws ProducerError when the file is not a PE image or holds no
// RT_RCDATA 27.
PayloadLocation locatePayload(const ByteSource& source, const std::string& label);

// The decompressed stream of a compressed region, read through a
// 131072-byte window with a zstd decoder at its default parameters (window
// limit 2^27 + 1, no dictionary), so it accepts what the launcher accepts.
class PayloadStream {
 public:
  PayloadStream(const ByteSource& source, uint64_t offset, uint64_t length, std::string label);
  ~PayloadStream();
  PayloadStream(const PayloadStream&) = delete;
  PayloadStream& operator=(const PayloadStream&) = delete;

  // Reads exactly `size` bytes. False when the compressed data ends first;
  // throws ProducerError "LABEL: the attached payload is damaged: ..." (or
  // "... cannot be decoded: ...") for data the decoder refuses, a content
  // checksum that does not match included.
  bool readExact(uint8_t* data, size_t size);
  // Decodes on to the end of the current frame, discarding the output.
  // Returns the number of bytes discarded; `complete` tells whether the
  // frame's end was reached before the compressed data ran out.
  uint64_t drainFrame(bool& complete);
  // Compressed bytes that the decoder has consumed so far.
  uint64_t consumed() const { return inputStart_ + inputPos_; }

 private:
  bool refill();
  // One decoder call over the buffered input into the whole window; returns
  // the number of bytes it produced and notes whether the frame ended.
  size_t decodeIntoWindow();
  const ByteSource& source_;
  uint64_t offset_, length_;
  std::string label_;
  ZSTD_DCtx_s* decoder_;
  std::vector<uint8_t> input_, window_;
  uint64_t inputStart_ = 0;
  size_t inputPos_ = 0, inputSize_ = 0;
  size_t windowPos_ = 0, windowSize_ = 0;
  bool frameEnded_ = false;
};

// One entry as the reader sees it, before its data.
struct PayloadEntryHeader {
  size_t index = 0;
  std::u16string name;
  bool nameTooLong = false;  // over 1023 units: the launcher could not hold it
  uint64_t size = 0;
};

// Reads the payload's entries one by one. For each, `onEntry` is called
// with the header and a function that reads the entry's data in chunks
// (pass nullptr to skip the data); its data must be read or skipped fully.
// Returns false when the stream ends before the end marker.
using DataChunk = std::function<void(const uint8_t*, size_t)>;
bool readPayloadEntries(PayloadStream& stream,
                        const std::function<void(const PayloadEntryHeader&,
                                                 const std::function<bool(const DataChunk&)>&)>& onEntry);
