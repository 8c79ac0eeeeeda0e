#include "tests/producer/crafted_payload.h"

#include "producer/payload/entry_stream.h"
#include "producer/payload/frame_writer.h"
#include "producer/payload/payload_writer.h"
#include "producer/pe/resource_writer.h"
#include "tests/harness/packer_images.h"
#include "tests/producer/test_support.h"

std::string craftedEntryStream(const std::vector<CraftedEntry>& entries) {
  std::string stream;
  for (const CraftedEntry& entry : entries) stream += encodeEntryHeader(entry.name, entry.data.size()) + entry.data;
  return stream + std::string(2, '\0');
}

std::string writeCraftedExecutable(const std::string& path, const std::string& entryStream) {
  MemorySink resource;
  PayloadResourceWriter payload(resource);
  FrameSettings settings;
  settings.level = 3;
  ZstdFrameWriter frame(settings, payload);
  frame.write(reinterpret_cast<const uint8_t*>(entryStream.data()), entryStream.size());
  frame.finish();
  payload.finish();
  writeFile(path, buildImageWithResource(readFile(stubPath()), resource.bytes));
  return path;
}
