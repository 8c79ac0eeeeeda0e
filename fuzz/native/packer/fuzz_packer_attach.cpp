// Fuzz target: the packer's PE parser and resource writer on arbitrary
// "stubs" (attach). A refusal (ProducerError) is a normal end. When the
// packer accepts the image, the image it writes must parse again, hold the
// new resource RT_RCDATA 27 exactly once with the exact bytes, and keep
// every other resource byte for byte.
#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "producer/host/byte_io.h"
#include "producer/host/errors.h"
#include "producer/pe/image.h"
#include "producer/pe/resource_tree.h"
#include "producer/pe/resource_writer.h"

[[noreturn]] static void fault(const std::string& what) {
  std::fprintf(stderr, "\n*** packer attach: %s\n", what.c_str());
  std::abort();
}

// The resources of `tree` other than type 10, id 27, flattened.
static std::vector<std::string> otherResources(const ResourceTree& tree) {
  std::vector<std::string> out;
  for (const ResourceTypeNode& type : tree.types) {
    for (const ResourceNameNode& name : type.names) {
      bool payload = !type.key.isName && type.key.id == kPayloadResourceType && !name.key.isName &&
                     name.key.id == kPayloadResourceId;
      if (payload) continue;
      for (const ResourceLeaf& leaf : name.languages) {
        std::string key = (type.key.isName ? "n" : std::to_string(type.key.id)) + "/" +
                          (name.key.isName ? "n" : std::to_string(name.key.id)) + "/" +
                          std::to_string(leaf.language) + ":";
        out.push_back(key + std::string(leaf.data.begin(), leaf.data.end()));
      }
    }
  }
  return out;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> stub(data, data + size);
  std::vector<uint8_t> resource = {'Q', 'V', 'H', 0x28, 0xB5, 0x2F, 0xFD, 1, 2, 3, 4, 5};
  std::vector<uint8_t> image;
  std::vector<std::string> before;
  try {
    MemorySource source(stub, "stub");
    before = otherResources(readResourceTree(readPeImage(source, "stub"), source));
  } catch (const ProducerError&) {
  }
  try {
    image = buildImageWithResource(stub, resource);
  } catch (const ProducerError&) {
    return 0;
  } catch (const std::exception& error) {
    fault(std::string("unexpected exception: ") + error.what());
  }
  try {
    MemorySource written(image, "written");
    PeImage parsed = readPeImage(written, "written");
    std::vector<ResourceLocation> found = findResources(parsed, written, kPayloadResourceType, kPayloadResourceId);
    if (found.size() != 1 || found[0].size != resource.size()) fault("the new resource is not there exactly once");
    std::vector<uint8_t> back(resource.size());
    written.read(found[0].fileOffset, back.data(), back.size());
    if (back != resource) fault("the new resource's bytes differ");
    if (otherResources(readResourceTree(parsed, written)) != before) fault("another resource changed");
  } catch (const ProducerError& error) {
    fault(std::string("the written image does not read back: ") + error.what());
  }
  return 0;
}
