#include "launcher/extraction/payload_reader.h"

#include <stdlib.h>
#include <string.h>

#include "launcher/shared/failure_report.h"
#include "launcher/shared/messages.h"
#include "launcher/platform/memory_pages.h"

PayloadReader payloadReader;
volatile uint64_t* payloadDecodeProgress = nullptr;

enum : uint64_t {
  // Consumed compressed input is given back in steps of this many bytes.
  kInputReleaseStep = 4u << 20,
};

void openPayloadReader(PayloadRegion region) {
  PayloadReader& reader = payloadReader;
  void* window = malloc(kOutputWindowSize);
  if (window == nullptr) fatalError(kMessageAllocationFailed);
  reader.decoder = ZSTD_createDCtx();
  if (reader.decoder == nullptr) fatalError(kMessageAllocationFailed);
  reader.input = ZSTD_inBuffer{region.bytes, static_cast<size_t>(region.size), 0};
  reader.output = ZSTD_outBuffer{window, 0, 0};
  reader.frameComplete = false;
}

static uintptr_t pageBelow(uintptr_t address) { return address & ~(kPlatformPageSize - 1); }

// The decoder never reads compressed bytes again once it has consumed them
// (what it needs later it has copied), so the pages that hold them can go:
// otherwise every page of the payload, read in place, would stay in the
// working set. The input is cut at every kInputReleaseStep bytes from its
// start; once the decoder has passed such a cut, the whole pages from the
// last cut's page (the input's first whole page, at the first cut) up to the
// page that holds the new cut, exclusive, are given back. So each release
// follows at least kInputReleaseStep consumed bytes, the releases tile the
// input with neither gap nor overlap, the page where the decoder goes on is
// never among them, and neither is the partial page at either end of the
// input.
static void releaseConsumedInput(size_t consumedBefore, size_t consumedAfter) {
  const PayloadReader& reader = payloadReader;
  size_t lastCut = consumedBefore / kInputReleaseStep;
  size_t newCut = consumedAfter / kInputReleaseStep;
  if (newCut == lastCut) return;
  uintptr_t start = reinterpret_cast<uintptr_t>(reader.input.src);
  uintptr_t begin = lastCut == 0 ? pageBelow(start + kPlatformPageSize - 1)
                                 : pageBelow(start + lastCut * kInputReleaseStep);
  uintptr_t end = pageBelow(start + newCut * kInputReleaseStep);
  platformReleasePages(reinterpret_cast<const void*>(begin), end - begin);
}

// Decodes into the whole window, from its start. Returns whether the call
// filled it completely: the decoder may then still hold decoded bytes that
// need no further input. Between calls output.size is the count of valid
// bytes and output.pos the read position.
static bool refillWindow() {
  PayloadReader& reader = payloadReader;
  reader.output.size = kOutputWindowSize;
  reader.output.pos = 0;
  size_t consumedBefore = reader.input.pos;
  size_t result = ZSTD_decompressStream(reader.decoder, &reader.output, &reader.input);
  bool filled = reader.output.pos == kOutputWindowSize;
  if (ZSTD_isError(result)) fatalError(kMessageDecodeFailed);
  releaseConsumedInput(consumedBefore, reader.input.pos);
  if (payloadDecodeProgress != nullptr) *payloadDecodeProgress = reader.input.pos;
  // 0 only from the call that decoded a frame's last byte and handed it out.
  reader.frameComplete = result == 0;
  reader.output.size = reader.output.pos;
  reader.output.pos = 0;
  return filled;
}

void readExact(void* destination, uint64_t count) {
  PayloadReader& reader = payloadReader;
  unsigned char* next = static_cast<unsigned char*>(destination);
  // Only this call's own decoder calls count: a window filled by an earlier
  // read says nothing about what the decoder still holds now.
  bool windowWasFilled = false;
  for (;;) {
    // The window is refilled only once drained, and never topped up. A call
    // that produces nothing (a frame header, a skippable frame) leads to
    // another one.
    while (reader.output.pos == reader.output.size) {
      bool inputLeft = reader.input.pos < reader.input.size;
      if (!inputLeft && !windowWasFilled) fatalError(kMessageDecodeFailed);
      windowWasFilled = refillWindow();
    }
    size_t available = reader.output.size - reader.output.pos;
    size_t n = count < available ? static_cast<size_t>(count) : available;
    memcpy(next, static_cast<unsigned char*>(reader.output.dst) + reader.output.pos, n);
    reader.output.pos += n;
    next += n;
    count -= n;
    if (count == 0) return;
  }
}

void finishPayloadFrame() {
  PayloadReader& reader = payloadReader;
  while (!reader.frameComplete) {
    refillWindow();
    // With all input consumed, a call that gives nothing into an empty
    // window held nothing back either: the frame was cut off.
    bool inputLeft = reader.input.pos < reader.input.size;
    if (!reader.frameComplete && !inputLeft && reader.output.size == 0) {
      fatalError(kMessageDecodeFailed);
    }
  }
  // What the window holds from here on lies after the end marker: dropped.
  reader.output.pos = reader.output.size;
}

void closePayloadReader() {
  PayloadReader& reader = payloadReader;
  ZSTD_freeDCtx(reader.decoder);
  reader.decoder = nullptr;
  free(reader.output.dst);
  reader.output = ZSTD_outBuffer{nullptr, 0, 0};
}
