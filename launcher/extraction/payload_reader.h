// The buffered reader over the decompressed payload: payloadReader.
// One zstd streaming decoder at its default parameters (window limit
// 2^27 + 1 bytes, no dictionary, checksums verified) and one output window
// of kOutputWindowSize bytes; the compressed region is read in place.
#pragma once

#include <stdint.h>
#include <zstd.h>

#include "format/payload_format.h"
#include "launcher/extraction/payload_locate.h"

enum : uint32_t {
  kOutputWindowSize = kPayloadOutputWindowBytes,
};

// The decoder context, the compressed region as the decoder's input, and the
// output window. Between reads, output.size is the number of valid bytes in
// the window and output.pos the reader's position in it.
struct PayloadReader {
  ZSTD_DCtx* decoder;
  ZSTD_inBuffer input;
  ZSTD_outBuffer output;
  // Whether the decoder's last call ended a frame (returned 0): the frame
  // that the window's bytes come from is then complete, checksum included.
  bool frameComplete;
};

// The one reader, used by the main thread only. Static storage: zero at
// process start. Seen here so that the tests and the fuzz harness can set
// it up and reset it.
extern PayloadReader payloadReader;

// Where the decoder publishes how much of the compressed region it has
// consumed, after each refill of its window, for other launches that wait
// for this one's install (launcher/cache/install_turn.h); null, the
// default, publishes nothing.
extern volatile uint64_t* payloadDecodeProgress;

// Allocates the output window (malloc) and then the decoder context, and sets
// the reader over `region` with an empty window. Either allocation failing
// ends the process through fatalError("Error, couldn't allocate memory.").
// As the decoder consumes the region, its pages are given back to the
// system (launcher/platform/memory_pages.h): nothing may read the region afterwards.
void openPayloadReader(PayloadRegion region);

// Copies the next `count` (at least 1) bytes of the decompressed stream to
// `destination`, across as many refills of the window as needed. Returns
// only when all of them are there. Damaged, truncated or refused data, and a
// stream that ends first, end the process through
// fatalError("Error, couldn't decode attached data.").
void readExact(void* destination, uint64_t count);

// Decodes, and drops, the rest of the frame that the last read took its
// bytes from, up to the end of that frame, so that its content checksum
// (when it has one) is verified and a frame that was cut short is noticed.
// Makes no decoder call when the last one already ended the frame; bytes
// after the frame are never decoded. A decoding error, or input that runs
// out before the frame ends, ends the process through
// fatalError("Error, couldn't decode attached data.").
void finishPayloadFrame();

// Releases the decoder context and then the output window; whatever was not
// read is dropped, undecoded. The reader is not used again.
void closePayloadReader();
