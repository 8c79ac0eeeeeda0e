// Fuzz target: the packer's PE parser and resource writer on arbitrary
// "stubs" (attach). A refusal (ProducerError) is a normal end. When the
// packer accepts the image, the image it writes must parse again, hold the
// new resource RT_RCDATA 27 exactly once with the exact bytes, and keep
// every other resource byte for byte. The same bytes as a main program and
// as an attached resource: reading their look (subsystem, icon, version,
// manifest) and the DLLs they import never throws, and what it takes goes into a stub that then
// reads back.
#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_stub.h"
#include "producer/host/byte_io.h"
#include "producer/host/errors.h"
#include "producer/payload/main_program_image.h"
#include "producer/pe/application_look.h"
#include "producer/pe/image.h"
#include "producer/pe/import_names.h"
#include "producer/pe/resource_tree.h"
#include "producer/pe/resource_writer.h"
#include "tests/harness/packer_images.h"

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

// The look of `data` as a main program and as an attached payload.
static void readLooks(const std::vector<uint8_t>& data) {
  MemorySource source(data, "main");
  MainProgramLook look;
  try {
    look = readMainProgramLook(source, "main");
    PayloadMainProgram carried = readPayloadMainProgram(source, "resource");
    if (carried.image) readMainProgramLook(*carried.image, carried.label);
  } catch (const std::exception& error) {
    fault(std::string("reading a look threw: ") + error.what());
  }
  // The DLLs it names: read within the file, never a throw for what the
  // tables hold.
  PeImage image;
  bool parsed = true;
  try {
    image = readPeImage(source, "main");
  } catch (const ProducerError&) {
    parsed = false;
  }
  if (parsed) {
    try {
      ImportedDlls dlls = readImportedDlls(image, source);
      if (dlls.imported.size() > kMaxImportedDlls || dlls.delayLoaded.size() > kMaxImportedDlls) {
        fault("more imported DLLs than the bound");
      }
    } catch (const std::exception& error) {
      fault(std::string("reading the imports threw: ") + error.what());
    }
  }
  if (!look.icon && !look.version && !look.executionLevel) return;
  try {
    std::vector<uint8_t> bytes = fuzzStubWithLook(look);
    MemorySource written(bytes, "written");
    readResourceTree(readPeImage(written, "written"), written);
  } catch (const ProducerError& error) {
    fault(std::string("a stub with the look taken does not write or read back: ") + error.what());
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> stub(data, data + size);
  readLooks(stub);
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
