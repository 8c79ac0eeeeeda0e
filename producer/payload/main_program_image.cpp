#include "producer/payload/main_program_image.h"

#include <algorithm>
#include <cstring>

#include "format/payload_format.h"
#include "producer/host/errors.h"
#include "producer/payload/attached_payload.h"
#include "producer/payload/text_encoding.h"
#include "producer/pe/image.h"

namespace {

// The headers are looked for in the first bytes; the resource section is
// kept when it is no larger than this.
constexpr uint64_t kHeadBytes = 64 * 1024;
constexpr uint64_t kMaxResourceSectionBytes = 64ull << 20;

// Parts of a file, the rest of which was passed over.
class KeptParts : public ByteSource {
 public:
  KeptParts(uint64_t size, std::string label) : size_(size), label_(std::move(label)) {}
  uint64_t size() const override { return size_; }
  void read(uint64_t offset, void* data, size_t size) const override {
    for (const Part& part : parts_) {
      if (offset >= part.offset && offset + size <= part.offset + part.bytes.size()) {
        std::memcpy(data, part.bytes.data() + (offset - part.offset), size);
        return;
      }
    }
    throw ProducerError(label_ + ": its data at offset " + std::to_string(offset) +
                        " lies outside its headers and resource section, which is all that attach reads");
  }
  void keep(uint64_t offset, std::vector<uint8_t> bytes) { parts_.push_back({offset, std::move(bytes)}); }

 private:
  struct Part {
    uint64_t offset;
    std::vector<uint8_t> bytes;
  };
  uint64_t size_;
  std::string label_;
  std::vector<Part> parts_;
};

// Reads exactly `size` bytes of the stream; throws when it ends first.
void readOrFail(PayloadStream& stream, uint8_t* data, size_t size, const std::string& label) {
  if (!stream.readExact(data, size)) throw ProducerError(label + ": the payload ends inside its first entry");
}

// The first entry's name and size, read from the start of the stream.
std::u16string readFirstHeader(PayloadStream& stream, uint64_t& size, const std::string& label) {
  std::u16string name;
  for (;;) {
    uint8_t unit[2];
    readOrFail(stream, unit, 2, label);
    if (loadLe16(unit) == 0) break;
    if (name.size() == kPayloadNameMaxUnits) throw ProducerError(label + ": the first entry's name is too long");
    name.push_back(static_cast<char16_t>(loadLe16(unit)));
  }
  if (name.empty()) throw ProducerError(label + ": the payload holds no entry");
  uint8_t sizeField[8];
  readOrFail(stream, sizeField, 8, label);
  size = loadLe64(sizeField);
  return name;
}

// The raw range of the section that holds the resource directory, or
// false when there is none.
bool resourceSectionRange(const PeImage& image, uint64_t& start, uint64_t& end) {
  uint32_t rva = image.directory(kDirectoryResource).address;
  if (rva == 0) return false;
  for (const PeSection& section : image.sections) {
    if (rva >= section.virtualAddress && rva < uint64_t(section.virtualAddress) + std::max(section.virtualSize, section.rawSize)) {
      start = section.rawPointer;
      end = uint64_t(section.rawPointer) + section.rawSize;
      return section.rawSize > 0;
    }
  }
  return false;
}

}  // namespace

PayloadMainProgram readPayloadMainProgram(const ByteSource& resource, const std::string& label) {
  PayloadMainProgram main;
  main.label = label;
  char signature[kPayloadSignatureSize] = {};
  if (resource.size() < kPayloadSignatureSize + kPayloadTrailerSize) return main;
  resource.read(0, signature, kPayloadSignatureSize);
  if (std::memcmp(signature, kPayloadSignature, kPayloadSignatureSize) != 0) return main;
  try {
    PayloadStream stream(resource, kPayloadSignatureSize, resource.size() - kPayloadSignatureSize, label);
    uint64_t size = 0;
    std::u16string name = readFirstHeader(stream, size, label);
    std::string shown;
    utf16ToUtf8(name, shown);
    main.label = label + ": " + shown;

    std::vector<uint8_t> head(static_cast<size_t>(std::min(size, kHeadBytes)));
    readOrFail(stream, head.data(), head.size(), label);
    auto parts = std::make_unique<KeptParts>(size, main.label);
    parts->keep(0, head);
    PeImage image;
    try {
      image = readPeImage(*parts, main.label);
    } catch (const ProducerError&) {
      return main;  // not a PE image: nothing to take from it
    }
    uint64_t start = 0, end = 0;
    if (resourceSectionRange(image, start, end) && end <= size) {
      if (end - start > kMaxResourceSectionBytes) {
        main.warnings.push_back(main.label + ": its resource section is larger than 64 MiB; only its subsystem is taken");
      } else {
        // The section's bytes, from the head where they lie in it and from
        // the stream after it, the bytes in between passed over.
        std::vector<uint8_t> section(static_cast<size_t>(end - start));
        uint64_t position = head.size();
        for (uint64_t at = start; at < std::min<uint64_t>(end, position); ++at) section[at - start] = head[at];
        std::vector<uint8_t> skip(kPayloadWriteChunkBytes);
        while (position < start) {
          size_t take = static_cast<size_t>(std::min<uint64_t>(skip.size(), start - position));
          readOrFail(stream, skip.data(), take, label);
          position += take;
        }
        if (position < end) readOrFail(stream, section.data() + (position - start), static_cast<size_t>(end - position), label);
        parts->keep(start, std::move(section));
      }
    }
    main.image = std::move(parts);
  } catch (const ProducerError& error) {
    main.warnings.push_back(std::string(error.what()) +
                            "; the output keeps the stub's subsystem, icon, version information and manifest");
    main.image.reset();
  }
  return main;
}
