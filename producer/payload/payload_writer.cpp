#include "producer/payload/payload_writer.h"

#include <vector>

#include "format/payload_format.h"
#include "producer/payload/entry_stream.h"
#include "producer/host/errors.h"

PayloadResourceWriter::PayloadResourceWriter(ByteSink& out) : out_(out) {
  out_.write(reinterpret_cast<const uint8_t*>(kPayloadSignature), kPayloadSignatureSize);
  written_ = kPayloadSignatureSize;
}

void PayloadResourceWriter::write(const uint8_t* data, size_t size) {
  out_.write(data, size);
  written_ += size;
}

void PayloadResourceWriter::finish() {
  uint8_t trailer[kPayloadTrailerSize];
  storeLe64(trailer, written_);
  out_.write(trailer, sizeof trailer);
  written_ += sizeof trailer;
}

// Copies one file's content into the stream, exactly `entry.size` bytes,
// from the very file that the walk saw (or from the copy made in its place).
static void copyFile(const PinnedFolder& folder, const FolderEntry& entry, EntryStreamWriter& stream,
                     std::vector<uint8_t>& buffer) {
  std::shared_ptr<const FileSource> opened =
      entry.packedCopy.empty() ? walkedFile(folder, entry) : std::make_shared<const FileSource>(entry.packedCopy);
  const FileSource& file = *opened;
  if (file.size() != entry.size) {
    throw ProducerError(entry.hostPath + ": changed size while the folder was being packed");
  }
  for (uint64_t offset = 0; offset < entry.size;) {
    size_t chunk = static_cast<size_t>(std::min<uint64_t>(buffer.size(), entry.size - offset));
    file.read(offset, buffer.data(), chunk);
    stream.writeData(buffer.data(), chunk);
    offset += chunk;
  }
}

uint64_t entryStreamSize(const FolderContents& contents) {
  uint64_t size = 2;  // the end marker
  for (const FolderEntry& entry : contents.entries) size += 2 * (entry.name.size() + 1) + 8 + entry.size;
  return size;
}

void writeFolderPayload(const FolderContents& contents, const FrameSettings& settings,
                        ByteSink& out, const PackProgress& progress) {
  PinnedFolder folder(contents.canonicalFolder, contents.folderIdentity, contents.folder);
  PayloadResourceWriter resource(out);
  uint64_t total = entryStreamSize(contents);
  FrameProgress compressed;
  if (progress) compressed = [&progress, total](uint64_t done) { progress(done, total); };
  ZstdFrameWriter frame(settings, resource, compressed);
  EntryStreamWriter stream(frame);
  std::vector<uint8_t> buffer(1 << 20);
  for (const FolderEntry& entry : contents.entries) {
    stream.beginEntry(entry.name, entry.size);
    copyFile(folder, entry, stream, buffer);
  }
  stream.finish();
  frame.finish();
  resource.finish();
}
