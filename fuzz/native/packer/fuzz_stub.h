// A stub of the fuzz build's own: the smallest PE32+ image that the packer's
// resource writer takes (headers only, no section), for the targets that
// write what they read into an executable and read it back; and that stub
// with a look written into it.
#pragma once

#include <cstdint>
#include <vector>

#include "producer/host/byte_io.h"
#include "producer/pe/application_look.h"
#include "producer/pe/resource_writer.h"

inline const std::vector<uint8_t>& fuzzStub() {
  static const std::vector<uint8_t> stub = [] {
    std::vector<uint8_t> image(1024 + 512, 0);
    image[0] = 'M', image[1] = 'Z', image[60] = 64;
    uint8_t* pe = &image[64];
    pe[0] = 'P', pe[1] = 'E';
    storeLe16(pe + 4, 0x8664);
    storeLe16(pe + 20, 240);
    storeLe16(pe + 22, 0x0022);
    uint8_t* optional = pe + 24;
    storeLe16(optional, 0x20B);
    storeLe32(optional + 32, 0x1000);
    storeLe32(optional + 36, 0x200);
    storeLe32(optional + 56, 0x2000);
    storeLe32(optional + 60, 1024);
    storeLe16(optional + 68, 2);
    storeLe32(optional + 108, 16);
    return image;
  }();
  return stub;
}

// The fuzz stub with `look` (its icon, version information and level) as
// pack writes it, and an empty payload resource. Throws ProducerError where
// the writer refuses.
inline std::vector<uint8_t> fuzzStubWithLook(const MainProgramLook& look) {
  ImageEdits edits = lookEdits(&look, LookOptions(), nullptr, "stub");
  ResourceImagePlan plan = planResourceImage(fuzzStub(), "stub", kPayloadResourceType, kPayloadResourceId, edits);
  MemorySink sink;
  ResourceImageWriter writer(plan, sink);
  writer.finish();
  return sink.bytes;
}
