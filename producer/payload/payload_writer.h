// The attached payload: "QVH", one zstd frame over the entry stream of an
// application folder, and the 8-byte trailer holding the count of bytes in
// front of it.
#pragma once

#include <cstdint>
#include <functional>

#include "producer/host/byte_io.h"
#include "producer/payload/folder_walk.h"
#include "producer/payload/frame_writer.h"

// Wraps compressed bytes as the payload resource: writes the signature at
// once, passes the frame through, and appends the trailer in finish().
class PayloadResourceWriter : public ByteSink {
 public:
  explicit PayloadResourceWriter(ByteSink& out);
  void write(const uint8_t* data, size_t size) override;
  void finish();
  uint64_t bytesWritten() const { return written_; }

 private:
  ByteSink& out_;
  uint64_t written_ = 0;
};

// Told, as the compressor works, the bytes of the entry stream that it has
// compressed so far and the stream's whole size (names, sizes and contents).
using PackProgress = std::function<void(uint64_t bytesDone, uint64_t bytesTotal)>;

// The size of the entry stream of `contents`, end marker included.
uint64_t entryStreamSize(const FolderContents& contents);

// Writes the whole payload resource for `contents` to `out`, reading each
// file in chunks while it is compressed, so that memory stays bounded
// whatever the folder's size. Each file is opened as the walk saw it
// (openWalkedFile). Throws ProducerError naming a file that cannot be read,
// that is not the file the walk saw, or that changed size.
void writeFolderPayload(const FolderContents& contents, const FrameSettings& settings,
                        ByteSink& out, const PackProgress& progress = nullptr);
