#include "producer/pe/import_names.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr uint32_t kImportDescriptorSize = 20;  // IMAGE_IMPORT_DESCRIPTOR
constexpr uint32_t kImportNameField = 12;
constexpr uint32_t kDelayDescriptorSize = 32;   // IMAGE_DELAYLOAD_DESCRIPTOR
constexpr uint32_t kDelayNameField = 4;
constexpr size_t kMaxNameBytes = 255;

// The NUL-terminated name at `rva`, or "" when it does not lie in the file.
std::string nameAt(const PeImage& image, const ByteSource& source, uint32_t rva) {
  uint32_t offset = 0;
  // A section's raw data may claim more than the file holds.
  if (rva == 0 || !image.rvaToOffset(rva, 1, offset) || offset >= source.size()) return "";
  std::string name;
  char buffer[kMaxNameBytes];
  size_t take = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, source.size() - offset));
  source.read(offset, buffer, take);
  for (size_t i = 0; i < take && buffer[i] != '\0'; ++i) name.push_back(buffer[i]);
  return name;
}

// The names of a table of descriptors of `descriptorSize` bytes, each with
// the name's address at `nameField`, ended by an all-zero descriptor.
std::vector<std::string> tableNames(const PeImage& image, const ByteSource& source, int directory,
                                    uint32_t descriptorSize, uint32_t nameField) {
  std::vector<std::string> names;
  // A directory past the image's count reads as empty.
  PeDataDirectory table = image.directory(directory);
  if (table.address == 0) return names;
  for (uint32_t i = 0; i < kMaxImportedDlls; ++i) {
    uint32_t offset = 0;
    uint64_t rva = uint64_t(table.address) + uint64_t(i) * descriptorSize;
    if (rva > UINT32_MAX || !image.rvaToOffset(static_cast<uint32_t>(rva), descriptorSize, offset) ||
        uint64_t(offset) + descriptorSize > source.size()) {
      break;
    }
    std::vector<uint8_t> descriptor(descriptorSize);
    source.read(offset, descriptor.data(), descriptorSize);
    bool empty = true;
    for (uint8_t byte : descriptor) empty = empty && byte == 0;
    if (empty) break;
    std::string name = nameAt(image, source, loadLe32(descriptor.data() + nameField));
    if (!name.empty()) names.push_back(name);
  }
  return names;
}

}  // namespace

ImportedDlls readImportedDlls(const PeImage& image, const ByteSource& source) {
  ImportedDlls dlls;
  dlls.imported = tableNames(image, source, kDirectoryImport, kImportDescriptorSize, kImportNameField);
  dlls.delayLoaded = tableNames(image, source, kDirectoryDelayImport, kDelayDescriptorSize, kDelayNameField);
  return dlls;
}
