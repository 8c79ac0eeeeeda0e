// Fuzz target: the packer's --icon reader on arbitrary .ico files. A
// refusal (ProducerError) is a normal end. An icon it accepts must be the
// file's directory read as written: one image per entry, each entry's
// fields, each image's bytes exactly the span the entry names and a PNG or
// a DIB. Written into a stub as pack writes it, the icon group must read
// back as the same images.
#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_stub.h"
#include "producer/host/byte_io.h"
#include "producer/host/errors.h"
#include "producer/pe/application_look.h"
#include "producer/pe/icon_group.h"
#include "producer/pe/image.h"

[[noreturn]] static void fault(const std::string& what) {
  std::fprintf(stderr, "\n*** packer icon: %s\n", what.c_str());
  std::abort();
}

static bool sameImage(const IconImage& a, const IconImage& b) {
  return a.width == b.width && a.height == b.height && a.colorCount == b.colorCount && a.planes == b.planes &&
         a.bitCount == b.bitCount && a.data == b.data;
}

// The accepted icon against the file's own directory, read here on its own.
static void checkAgainstDirectory(const std::vector<uint8_t>& file, const IconGroup& group) {
  if (file.size() < 6) fault("an icon accepted from a file shorter than its header");
  size_t count = loadLe16(&file[4]);
  if (group.images.size() != count) fault("the image count differs from the directory's");
  for (size_t i = 0; i < count; ++i) {
    if (6 + 16 * (i + 1) > file.size()) fault("an image accepted beyond the directory's end");
    const uint8_t* entry = &file[6 + 16 * i];
    const IconImage& image = group.images[i];
    uint64_t size = loadLe32(entry + 8), offset = loadLe32(entry + 12);
    if (size == 0 || offset + size > file.size()) fault("an image accepted outside the file");
    if (image.data.size() != size || std::memcmp(image.data.data(), &file[offset], size) != 0) {
      fault("an image's bytes are not the span its entry names");
    }
    if (image.width != entry[0] || image.height != entry[1] || image.colorCount != entry[2] ||
        image.planes != loadLe16(entry + 4) || image.bitCount != loadLe16(entry + 6)) {
      fault("an image's fields are not its entry's");
    }
    bool png = size >= 8 && std::memcmp(image.data.data(), "\x89PNG\r\n\x1a\n", 8) == 0;
    uint32_t header = size >= 40 ? loadLe32(image.data.data()) : 0;
    bool dib = header == 40 || header == 52 || header == 56 || header == 108 || header == 124;
    if (!png && !dib) fault("an image accepted that is neither a PNG nor a DIB");
  }
}

// The icon written into the fuzz stub and read back from it.
static void checkRoundTrip(const IconGroup& group) {
  MainProgramLook look;
  look.icon = group;
  std::vector<uint8_t> bytes;
  try {
    bytes = fuzzStubWithLook(look);
  } catch (const ProducerError& error) {
    fault(std::string("an accepted icon does not write: ") + error.what());
  }
  IconGroup back;
  std::string problem;
  try {
    MemorySource written(bytes, "written");
    if (!readIconGroup(readPeImage(written, "written"), written, back, problem)) {
      fault("the written icon group does not read back: " + (problem.empty() ? "none found" : problem));
    }
  } catch (const ProducerError& error) {
    fault(std::string("the written image does not read back: ") + error.what());
  }
  if (back.images.size() != group.images.size()) fault("the written icon has another number of images");
  for (size_t i = 0; i < back.images.size(); ++i) {
    if (!sameImage(back.images[i], group.images[i])) fault("a written image differs from the file's");
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  IconGroup group;
  try {
    group = parseIconFile(file, "icon.ico");
  } catch (const ProducerError&) {
    return 0;
  } catch (const std::exception& error) {
    fault(std::string("unexpected exception: ") + error.what());
  }
  checkAgainstDirectory(file, group);
  checkRoundTrip(group);
  return 0;
}
