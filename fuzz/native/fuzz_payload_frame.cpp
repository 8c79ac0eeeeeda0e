// Fuzz target: the launcher's reader and extraction over a compressed region
// of the fuzzer's choosing (what follows "QVH" in the payload resource): any
// zstd frames, skippable frames, damaged or cut-off data.
//
// The decompressed stream is also computed by a separate reference decoder
// (one ZSTD_decompressStream loop with a large output buffer, capped), and
// the extraction is checked against a reading of that.
#include <stddef.h>
#include <stdint.h>
#include <zstd.h>

#include <string>

#include "extract_harness.h"

static const size_t kReferenceCap = 64u << 20;

// Decodes as much of `compressed` as the decoder accepts. Sets `exact` when
// it decoded the whole input without an error, within the cap, and the input
// ends where a frame ends. A frame cut off is damaged data: the decoder may
// already have consumed its last byte while still holding decoded bytes, and
// the launcher's reader then stops as soon as a later read drains its window,
// before the reference's end (and even where the cut lies past the entry
// stream's end marker).
static std::string referenceDecode(const std::string& compressed, bool* exact) {
  std::string out;
  ZSTD_DCtx* decoder = ZSTD_createDCtx();
  ZSTD_inBuffer input{compressed.data(), compressed.size(), 0};
  std::string chunk(1u << 20, '\0');
  *exact = true;
  size_t result = 0;
  for (;;) {
    ZSTD_outBuffer output{chunk.data(), chunk.size(), 0};
    result = ZSTD_decompressStream(decoder, &output, &input);
    out.append(chunk.data(), output.pos);
    // On an error the decoder leaves the buffer positions where they were
    // at the call's start, so what that call decoded is lost: the
    // reference is then only a prefix of what the launcher may see.
    if (ZSTD_isError(result)) {
      *exact = false;
      break;
    }
    if (out.size() > kReferenceCap) {
      *exact = false;
      break;
    }
    if (input.pos == input.size && output.pos < output.size) break;
  }
  // A nonzero result is the size of input the decoder still wants. An empty
  // region stays exact: it is an empty stream, which must fail.
  if (result != 0 && !compressed.empty()) *exact = false;
  ZSTD_freeDCtx(decoder);
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string compressed(reinterpret_cast<const char*>(data), size);
  bool exact = false;
  std::string decoded = referenceDecode(compressed, &exact);
  ExtractionSetup setup;
  setup.targetDirectory = standardTargetDirectory();
  runAndCheckExtraction(setup, compressed, decoded, exact);
  return 0;
}
