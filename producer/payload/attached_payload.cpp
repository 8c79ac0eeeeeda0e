#include "producer/payload/attached_payload.h"

#include <zstd.h>
#include <zstd_errors.h>

#include "format/payload_format.h"
#include "producer/host/errors.h"
#include "producer/pe/image.h"
#include "producer/pe/resource_tree.h"
#include "producer/pe/resource_writer.h"

PayloadLocation locatePayload(const ByteSource& source, const std::string& label) {
  PeImage image = readPeImage(source, label);
  std::vector<ResourceLocation> found = findResources(image, source, kPayloadResourceType, kPayloadResourceId);
  if (found.empty()) throw ProducerError(label + ": holds no attached payload (resource RT_RCDATA 27)");
  const ResourceLocation* chosen = &found.front();
  for (const ResourceLocation& location : found) {
    if (location.language == kLanguageNeutral) chosen = &location;
  }
  return {chosen->fileOffset, chosen->size, chosen->language, found.size()};
}

// What a decoder error says about the payload, in the user's words.
// `afterFrame`: the decoder was at the end of a frame, so the bytes it
// refused are what follows that frame (the trailer, in a packed file).
static std::string decodeFailure(size_t result, bool afterFrame) {
  if (afterFrame && ZSTD_getErrorCode(result) == ZSTD_error_prefix_unknown) {
    return "the attached payload is damaged: its frame ends before the entry stream's end marker";
  }
  switch (ZSTD_getErrorCode(result)) {
    case ZSTD_error_checksum_wrong:
      return "the attached payload is damaged: its content does not match the frame's checksum";
    case ZSTD_error_corruption_detected:
      return "the attached payload is damaged: its compressed data is corrupt";
    default:
      return std::string("the attached payload cannot be decoded: ") + ZSTD_getErrorName(result);
  }
}

PayloadStream::PayloadStream(const ByteSource& source, uint64_t offset, uint64_t length, std::string label)
    : source_(source), offset_(offset), length_(length), label_(std::move(label)),
      decoder_(ZSTD_createDCtx()), input_(1 << 20), window_(kPayloadOutputWindowBytes) {
  if (!decoder_) throw ProducerError("zstd: cannot allocate a decompression context");
}

PayloadStream::~PayloadStream() { ZSTD_freeDCtx(decoder_); }

bool PayloadStream::refill() {
  inputStart_ += inputSize_;
  inputPos_ = inputSize_ = 0;
  if (inputStart_ >= length_) return false;
  inputSize_ = static_cast<size_t>(std::min<uint64_t>(input_.size(), length_ - inputStart_));
  source_.read(offset_ + inputStart_, input_.data(), inputSize_);
  return true;
}

bool PayloadStream::readExact(uint8_t* data, size_t size) {
  while (size > 0) {
    if (windowPos_ < windowSize_) {
      size_t take = std::min(size, windowSize_ - windowPos_);
      std::copy(window_.begin() + static_cast<ptrdiff_t>(windowPos_),
                window_.begin() + static_cast<ptrdiff_t>(windowPos_ + take), data);
      windowPos_ += take;
      data += take;
      size -= take;
      continue;
    }
    if (inputPos_ == inputSize_ && !refill()) return false;
    windowPos_ = 0;
    windowSize_ = decodeIntoWindow();
  }
  return true;
}

size_t PayloadStream::decodeIntoWindow() {
  ZSTD_inBuffer in{input_.data(), inputSize_, inputPos_};
  ZSTD_outBuffer out{window_.data(), window_.size(), 0};
  size_t result = ZSTD_decompressStream(decoder_, &out, &in);
  if (ZSTD_isError(result)) throw ProducerError(label_ + ": " + decodeFailure(result, frameEnded_));
  inputPos_ = in.pos;
  frameEnded_ = result == 0;
  return out.pos;
}

uint64_t PayloadStream::drainFrame(bool& complete) {
  uint64_t discarded = windowSize_ - windowPos_;
  windowPos_ = windowSize_;
  while (!frameEnded_) {
    if (inputPos_ == inputSize_ && !refill()) {
      complete = false;
      return discarded;
    }
    discarded += decodeIntoWindow();
  }
  complete = true;
  return discarded;
}

bool readPayloadEntries(PayloadStream& stream,
                        const std::function<void(const PayloadEntryHeader&,
                                                 const std::function<bool(const DataChunk&)>&)>& onEntry) {
  std::vector<uint8_t> chunk(kPayloadWriteChunkBytes);
  for (size_t index = 0;; ++index) {
    PayloadEntryHeader header;
    header.index = index;
    while (true) {
      uint8_t unit[2];
      if (!stream.readExact(unit, 2)) return false;
      char16_t value = static_cast<char16_t>(loadLe16(unit));
      if (value == 0) break;
      // A name beyond the launcher's buffer is only counted, not kept whole.
      if (header.name.size() < 65536) header.name.push_back(value);
      else header.nameTooLong = true;
    }
    if (header.name.empty()) return true;  // the end marker
    if (header.name.size() > kPayloadNameMaxUnits) header.nameTooLong = true;
    uint8_t size[8];
    if (!stream.readExact(size, 8)) return false;
    header.size = loadLe64(size);
    bool complete = true, consumed = false;
    auto readData = [&](const DataChunk& sink) {
      consumed = true;
      for (uint64_t left = header.size; left > 0;) {
        size_t take = static_cast<size_t>(std::min<uint64_t>(chunk.size(), left));
        if (!stream.readExact(chunk.data(), take)) return complete = false;
        if (sink) sink(chunk.data(), take);
        left -= take;
      }
      return true;
    };
    onEntry(header, readData);
    if (!consumed) readData(nullptr);
    if (!complete) return false;
  }
}
