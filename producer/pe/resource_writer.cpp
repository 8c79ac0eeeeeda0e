#include "producer/pe/resource_writer.h"

#include <algorithm>
#include <cstring>

#include "producer/host/errors.h"

namespace {

constexpr uint32_t kSectionFlags = kSectionReadable | kSectionInitializedData;

bool allZero(const std::vector<uint8_t>& bytes, uint64_t from, uint64_t to) {
  return std::all_of(bytes.begin() + static_cast<ptrdiff_t>(from),
                     bytes.begin() + static_cast<ptrdiff_t>(to), [](uint8_t b) { return b == 0; });
}

// Bytes of the input kept as they are: everything but a certificate table
// at the end of the file.
uint64_t keptLengthOf(const PeImage& image, const std::vector<uint8_t>& stub) {
  PeDataDirectory certificate = image.directory(kDirectorySecurity);
  if (certificate.address == 0 || certificate.size == 0) return stub.size();
  uint64_t start = certificate.address, end = start + certificate.size;
  if (start < image.rawEnd() || end > stub.size() || !allZero(stub, end, stub.size())) {
    throw ProducerError(image.label +
                        ": its certificate table is not at the end of the file; cannot remove it");
  }
  return start;
}

// Whether the last section is the resource section and can be rebuilt in
// place: nothing else that the image refers to lies in it, and nothing but
// zeros follows it in what is kept of the file.
bool canReplaceLastSection(const PeImage& image, const std::vector<uint8_t>& stub, uint64_t kept) {
  if (image.sections.empty()) return false;
  const PeSection& last = image.sections.back();
  for (const PeSection& other : image.sections) {
    if (other.virtualAddress > last.virtualAddress) return false;
  }
  uint64_t start = last.virtualAddress;
  uint64_t end = start + std::max(last.virtualSize, last.rawSize);
  PeDataDirectory resources = image.directory(kDirectoryResource);
  if (resources.address < start || resources.address >= end) return false;
  for (uint32_t i = 0; i < image.directoryCount; ++i) {
    if (i == kDirectoryResource || i == kDirectorySecurity) continue;
    PeDataDirectory other = image.directory(static_cast<int>(i));
    if (other.address != 0 && other.address < end && uint64_t(other.address) + other.size > start) {
      return false;
    }
  }
  uint64_t rawEnd = uint64_t(last.rawPointer) + last.rawSize;
  if (last.rawPointer < image.sizeOfHeaders || rawEnd != image.rawEnd() || kept < rawEnd) return false;
  return allZero(stub, rawEnd, kept);
}

}  // namespace

ParsedImage parseImage(std::vector<uint8_t> bytes, const std::string& label) {
  ParsedImage parsed;
  MemorySource source(bytes, label);
  parsed.image = readPeImage(source, label);
  parsed.tree = readResourceTree(parsed.image, source);
  parsed.bytes = std::move(bytes);
  return parsed;
}

ResourceImagePlan planResourceImage(std::vector<uint8_t> stub, const std::string& label,
                                    uint32_t type, uint32_t id, const ImageEdits& edits) {
  return planResourceImage(parseImage(std::move(stub), label), type, id, edits);
}

ResourceImagePlan planResourceImage(ParsedImage input, uint32_t type, uint32_t id, const ImageEdits& edits) {
  ResourceImagePlan plan;
  std::vector<uint8_t>& stub = input.bytes;
  plan.image = std::move(input.image);
  const PeImage& image = plan.image;
  const std::string& label = image.label;
  // The loader finds the resource section through data directory 2 only: in
  // an optional header that declares fewer directories there is no slot for
  // it, and one written past the declared count is ignored (or, with a short
  // optional header, lands on the section table).
  if (image.directoryCount <= kDirectoryResource) {
    throw ProducerError(label + ": its optional header has no resource data directory");
  }
  plan.tree = std::move(input.tree);
  if (edits.editResources) edits.editResources(plan.tree);
  plan.subsystem = edits.subsystem;
  ResourceLeaf leaf;
  leaf.language = kLanguageNeutral;
  leaf.deferred = true;
  setResource(plan.tree, type, id, std::move(leaf));

  plan.keptLength = keptLengthOf(image, stub);
  if (canReplaceLastSection(image, stub, plan.keptLength)) {
    plan.replacesLastSection = true;
    plan.sectionIndex = static_cast<uint32_t>(image.sections.size() - 1);
    plan.sectionRva = image.sections.back().virtualAddress;
    plan.sectionRawPointer = image.sections.back().rawPointer;
    plan.keptLength = plan.sectionRawPointer;
  } else {
    plan.sectionIndex = static_cast<uint32_t>(image.sections.size());
    uint64_t slot = image.sectionTableOffset + uint64_t(kSectionHeaderSize) * plan.sectionIndex;
    if (image.sections.size() >= 0xFFFF || slot + kSectionHeaderSize > image.sizeOfHeaders ||
        !allZero(stub, slot, slot + kSectionHeaderSize)) {
      throw ProducerError(label + ": no room in its headers for another section header");
    }
    uint64_t rva = (image.virtualEnd() + image.sectionAlignment - 1) /
                                       image.sectionAlignment * image.sectionAlignment;
    uint64_t raw = (plan.keptLength + image.fileAlignment - 1) / image.fileAlignment * image.fileAlignment;
    if (rva > 0xFFFFFFFFu || raw > 0xFFFFFFFFu) {
      throw ProducerError(label + ": the image is already as large as a PE image can be");
    }
    plan.sectionRva = static_cast<uint32_t>(rva);
    plan.sectionRawPointer = static_cast<uint32_t>(raw);
  }
  plan.layout = layoutResourceSection(plan.tree, plan.sectionRva);

  // Every limit that the resource's size meets: its own 32-bit size field
  // (SizeofResource), the 32-bit SizeOfImage rounded to the section
  // alignment, and 32-bit file offsets rounded to the file alignment.
  uint64_t head = plan.layout.bytes.size();
  uint64_t imageEnd = 0xFFFFFFFFull / image.sectionAlignment * image.sectionAlignment;
  uint64_t fileEnd = 0xFFFFFFFFull / image.fileAlignment * image.fileAlignment;
  uint64_t byImage = imageEnd > plan.sectionRva + head ? imageEnd - plan.sectionRva - head : 0;
  uint64_t byFile = fileEnd > plan.sectionRawPointer + head ? fileEnd - plan.sectionRawPointer - head : 0;
  plan.maxResourceSize = std::min<uint64_t>({0xFFFFFFFFull, byImage, byFile});
  plan.stub = std::move(stub);
  return plan;
}

ResourceImageWriter::ResourceImageWriter(const ResourceImagePlan& plan, PatchableSink& out)
    : plan_(plan), out_(out) {
  const PeImage& image = plan.image;
  std::vector<uint8_t> headers(plan.stub.begin(), plan.stub.begin() + image.sizeOfHeaders);
  uint8_t* optional = headers.data() + image.optionalOffset;
  uint16_t sectionCount = static_cast<uint16_t>(image.sections.size() + (plan.replacesLastSection ? 0 : 1));
  storeLe16(headers.data() + image.coffOffset + kCoffSectionCount, sectionCount);
  // Fields finished by finish() are zero here; their values are patched in
  // and added to the checksum then.
  storeLe32(optional + kOptSizeOfInitializedData, 0);
  storeLe32(optional + kOptSizeOfImage, 0);
  storeLe32(optional + kOptCheckSum, 0);
  if (plan.subsystem != 0) storeLe16(optional + kOptSubsystem, plan.subsystem);
  uint8_t* resources = headers.data() + image.directoryOffset + kDataDirectorySize * kDirectoryResource;
  storeLe32(resources + kDataDirectoryAddress, plan.sectionRva);
  storeLe32(resources + kDataDirectoryLength, 0);
  if (image.directoryCount > kDirectorySecurity) {
    uint8_t* certificate = headers.data() + image.directoryOffset + kDataDirectorySize * kDirectorySecurity;
    storeLe32(certificate + kDataDirectoryAddress, 0);
    storeLe32(certificate + kDataDirectoryLength, 0);
  }
  uint8_t* section = headers.data() + image.sectionTableOffset + kSectionHeaderSize * plan.sectionIndex;
  std::memset(section, 0, kSectionHeaderSize);
  std::memcpy(section + kSectionName, ".rsrc", 5);
  storeLe32(section + kSectionVirtualAddress, plan.sectionRva);
  storeLe32(section + kSectionRawPointer, plan.sectionRawPointer);
  storeLe32(section + kSectionCharacteristics, kSectionFlags);

  emit(headers.data(), headers.size());
  if (plan.keptLength > image.sizeOfHeaders) {
    emit(plan.stub.data() + image.sizeOfHeaders, static_cast<size_t>(plan.keptLength - image.sizeOfHeaders));
  }
  std::vector<uint8_t> padding(static_cast<size_t>(plan.sectionRawPointer - position_), 0);
  emit(padding.data(), padding.size());
  emit(plan.layout.bytes.data(), plan.layout.bytes.size());
}

void ResourceImageWriter::emit(const uint8_t* data, size_t size) {
  if (size == 0) return;
  out_.write(data, size);
  checksum_.add(position_, data, size);
  position_ += size;
}

void ResourceImageWriter::patch32(uint64_t offset, uint32_t value) {
  uint8_t bytes[4];
  storeLe32(bytes, value);
  out_.patch(offset, bytes, 4);
  if (offset != plan_.image.checksumOffset()) checksum_.add(offset, bytes, 4);
}

void ResourceImageWriter::write(const uint8_t* data, size_t size) {
  if (size > plan_.maxResourceSize - resourceSize_) {
    throw ProducerError(plan_.image.label + ": the payload is larger than " +
                        std::to_string(plan_.maxResourceSize) +
                        " bytes, the most that a resource of this executable can hold "
                        "(resource sizes, image size and file offsets are 32-bit)");
  }
  resourceSize_ += size;
  emit(data, size);
}

void ResourceImageWriter::fillLater(const std::vector<uint8_t>& bytes) {
  uint64_t offset = plan_.sectionRawPointer + plan_.layout.filledLaterDataOffset;
  out_.patch(offset, bytes.data(), bytes.size());
  checksum_.add(offset, bytes.data(), bytes.size());
}

void ResourceImageWriter::finish() {
  const PeImage& image = plan_.image;
  uint32_t virtualSize = static_cast<uint32_t>(plan_.layout.bytes.size() + resourceSize_);
  uint32_t rawSize = alignUp(virtualSize, image.fileAlignment);
  std::vector<uint8_t> padding(rawSize - virtualSize, 0);
  emit(padding.data(), padding.size());

  uint64_t section = image.sectionTableOffset + uint64_t(kSectionHeaderSize) * plan_.sectionIndex;
  patch32(section + kSectionVirtualSize, virtualSize);
  patch32(section + kSectionRawSize, rawSize);
  patch32(image.directoryOffset + kDataDirectorySize * kDirectoryResource + kDataDirectoryLength, virtualSize);
  patch32(plan_.sectionRawPointer + plan_.layout.deferredSizeOffset, static_cast<uint32_t>(resourceSize_));
  patch32(image.optionalOffset + kOptSizeOfImage, alignUp(plan_.sectionRva + virtualSize, image.sectionAlignment));
  uint64_t initialized = 0;
  for (size_t i = 0; i < image.sections.size(); ++i) {
    if (plan_.replacesLastSection && i == plan_.sectionIndex) continue;
    if (image.sections[i].characteristics & kSectionInitializedData) initialized += image.sections[i].rawSize;
  }
  patch32(image.optionalOffset + kOptSizeOfInitializedData,
          static_cast<uint32_t>(std::min<uint64_t>(initialized + rawSize, 0xFFFFFFFFu)));
  patch32(image.checksumOffset(), checksum_.finish(position_));
}
