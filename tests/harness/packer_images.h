// Whole images in memory, for the packer's tests and fuzz targets: the
// packer itself streams its output and sums the checksum as it writes, so
// these live here (header only, over the packer's own writer and checksum).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "producer/host/byte_io.h"
#include "producer/pe/checksum.h"
#include "producer/pe/resource_writer.h"

// The whole image with `resource` in one go, as pack writes it.
inline std::vector<uint8_t> buildImageWithResource(const std::vector<uint8_t>& stub,
                                                   const std::vector<uint8_t>& resource,
                                                   const std::string& label = "stub",
                                                   uint32_t type = kPayloadResourceType,
                                                   uint32_t id = kPayloadResourceId,
                                                   const ImageEdits& edits = {}) {
  ResourceImagePlan plan = planResourceImage(stub, label, type, id, edits);
  MemorySink sink;
  ResourceImageWriter writer(plan, sink);
  writer.write(resource.data(), resource.size());
  writer.finish();
  return std::move(sink.bytes);
}

// The checksum of a whole image; the checksum field, at `checksumOffset`,
// counts as zero.
inline uint32_t computePeChecksum(const std::vector<uint8_t>& image, uint64_t checksumOffset) {
  PeChecksum checksum;
  size_t before = static_cast<size_t>(checksumOffset < image.size() ? checksumOffset : image.size());
  checksum.add(0, image.data(), before);
  if (checksumOffset + 4 < image.size()) {
    checksum.add(checksumOffset + 4, image.data() + checksumOffset + 4,
                 image.size() - static_cast<size_t>(checksumOffset) - 4);
  }
  return checksum.finish(image.size());
}
