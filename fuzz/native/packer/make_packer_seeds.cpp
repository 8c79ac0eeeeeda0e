// Writes the starting corpora of the packer's fuzz targets:
//   <out>/packer_attach/   the given PE files, as they are
//   <out>/packer_read_back/  the given PE files, and copies of those that the
//                          packer accepts as stubs with small payloads
//                          attached (well-formed, cut off, damaged)
//   make_packer_seeds OUT_DIR PE_FILE...
#include <zstd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "producer/host/byte_io.h"
#include "producer/host/errors.h"
#include "producer/pe/resource_writer.h"
#include "tests/harness/packer_images.h"

namespace fs = std::filesystem;

static void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

static std::vector<uint8_t> resourceFor(const std::string& stream) {
  std::vector<uint8_t> frame(ZSTD_compressBound(stream.size()));
  frame.resize(ZSTD_compress(frame.data(), frame.size(), stream.data(), stream.size(), 3));
  std::vector<uint8_t> out = {'Q', 'V', 'H'};
  out.insert(out.end(), frame.begin(), frame.end());
  uint64_t trailer = out.size();
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(trailer >> (8 * i)));
  return out;
}

static std::string entry(const std::u16string& name, const std::string& data) {
  std::string out;
  for (char16_t unit : name) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  out.append(2, '\0');
  for (int i = 0; i < 8; ++i) out += static_cast<char>((static_cast<uint64_t>(data.size()) >> (8 * i)) & 0xFF);
  return out + data;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  fs::path out = argv[1];
  fs::create_directories(out / "packer_attach");
  fs::create_directories(out / "packer_read_back");
  const std::string end(2, '\0');
  const std::vector<std::string> streams = {
      entry(u"app.exe", "MZ") + entry(u"lib\\data.bin", std::string(5000, 'd')) + end,
      end,
      entry(u"app.exe", "MZ"),  // no end marker
      entry(u"..\\up.txt", "x") + entry(u"a:b", "y") + end,
  };
  int count = 0;
  for (int i = 2; i < argc; ++i) {
    std::vector<uint8_t> pe = readWholeFile(argv[i]);
    writeFile(out / "packer_attach" / fs::path(argv[i]).filename(), pe);
    writeFile(out / "packer_read_back" / fs::path(argv[i]).filename(), pe);
    for (const std::string& stream : streams) {
      try {
        std::vector<uint8_t> packed = buildImageWithResource(pe, resourceFor(stream));
        writeFile(out / "packer_read_back" / ("packed" + std::to_string(count++)), packed);
      } catch (const ProducerError&) {
        break;  // not a stub the packer takes
      }
    }
  }
  return 0;
}
