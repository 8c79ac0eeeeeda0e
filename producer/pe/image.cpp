#include "producer/pe/image.h"

#include <algorithm>

#include "producer/host/errors.h"

PeDataDirectory PeImage::directory(int index) const {
  if (static_cast<uint32_t>(index) >= directoryCount) return {0, 0};
  const uint8_t* entry = headers.data() + directoryOffset + kDataDirectorySize * index;
  return {loadLe32(entry + kDataDirectoryAddress), loadLe32(entry + kDataDirectoryLength)};
}

bool PeImage::rvaToOffset(uint32_t rva, uint32_t length, uint32_t& offset) const {
  if (uint64_t(rva) + length <= sizeOfHeaders) {
    offset = rva;
    return true;
  }
  for (const PeSection& section : sections) {
    uint64_t start = section.virtualAddress;
    // Only the part of the raw data that the section maps is addressable.
    uint32_t mapped = section.virtualSize ? std::min(section.virtualSize, section.rawSize) : section.rawSize;
    uint64_t end = start + mapped;
    if (rva >= start && uint64_t(rva) + length <= end) {
      offset = section.rawPointer + (rva - section.virtualAddress);
      return true;
    }
  }
  return false;
}

uint64_t PeImage::rawEnd() const {
  uint64_t end = sizeOfHeaders;
  for (const PeSection& section : sections) {
    if (section.rawSize > 0) end = std::max<uint64_t>(end, uint64_t(section.rawPointer) + section.rawSize);
  }
  return end;
}

uint64_t PeImage::virtualEnd() const {
  uint64_t end = sizeOfHeaders;
  for (const PeSection& section : sections) {
    uint32_t extent = std::max(section.virtualSize, section.rawSize);
    end = std::max<uint64_t>(end, uint64_t(section.virtualAddress) + extent);
  }
  return end;
}

static void need(bool condition, const std::string& label, const char* reason) {
  if (!condition) throw ProducerError(label + ": not a valid PE image (" + reason + ")");
}

PeImage readPeImage(const ByteSource& source, const std::string& label) {
  PeImage image;
  image.label = label;
  image.fileSize = source.size();
  uint8_t dos[kDosHeaderSize];
  need(source.size() >= sizeof dos, label, "too short for a DOS header");
  source.read(0, dos, sizeof dos);
  need(dos[0] == 'M' && dos[1] == 'Z', label, "no MZ signature");
  uint32_t peOffset = loadLe32(dos + kDosPeOffsetField);
  // The signature and the COFF header.
  uint8_t signed_coff[kPeSignatureSize + kCoffHeaderSize];
  need(uint64_t(peOffset) + sizeof signed_coff <= source.size(), label, "the PE header lies outside the file");
  source.read(peOffset, signed_coff, sizeof signed_coff);
  need(signed_coff[0] == 'P' && signed_coff[1] == 'E' && signed_coff[2] == 0 && signed_coff[3] == 0, label,
       "no PE signature");
  const uint8_t* coff = signed_coff + kPeSignatureSize;
  image.coffOffset = peOffset + kPeSignatureSize;
  image.machine = loadLe16(coff + kCoffMachine);
  uint16_t sectionCount = loadLe16(coff + kCoffSectionCount);
  image.optionalSize = loadLe16(coff + kCoffOptionalHeaderSize);
  image.fileCharacteristics = loadLe16(coff + kCoffCharacteristics);
  image.optionalOffset = image.coffOffset + kCoffHeaderSize;
  need(image.optionalSize >= kOptSubsystem + 24, label, "optional header too short");
  uint8_t magic[2];
  need(uint64_t(image.optionalOffset) + image.optionalSize <= source.size(), label,
       "optional header reaches past the end of the file");
  source.read(image.optionalOffset + kOptMagic, magic, 2);
  uint16_t magicValue = loadLe16(magic);
  need(magicValue == kOptMagicPe32Plus || magicValue == kOptMagicPe32, label, "unknown optional header magic");
  image.pe32plus = magicValue == kOptMagicPe32Plus;

  // The headers proper: everything up to SizeOfHeaders.
  uint8_t fields[kOptReadBytes];
  source.read(image.optionalOffset, fields, sizeof fields);
  image.sectionAlignment = loadLe32(fields + kOptSectionAlignment);
  image.fileAlignment = loadLe32(fields + kOptFileAlignment);
  image.sizeOfImage = loadLe32(fields + kOptSizeOfImage);
  image.sizeOfHeaders = loadLe32(fields + kOptSizeOfHeaders);
  image.checksum = loadLe32(fields + kOptCheckSum);
  image.subsystem = loadLe16(fields + kOptSubsystem);
  need(image.fileAlignment >= 512 && image.fileAlignment <= 65536 &&
           (image.fileAlignment & (image.fileAlignment - 1)) == 0,
       label, "file alignment is not a power of two from 512 to 64 KiB");
  need(image.sectionAlignment >= image.fileAlignment &&
           (image.sectionAlignment & (image.sectionAlignment - 1)) == 0,
       label, "section alignment is not a power of two at least the file alignment");
  image.sectionTableOffset = image.optionalOffset + image.optionalSize;
  uint64_t tableEnd = uint64_t(image.sectionTableOffset) + uint64_t(kSectionHeaderSize) * sectionCount;
  need(image.sizeOfHeaders >= tableEnd && image.sizeOfHeaders <= source.size(), label,
       "SizeOfHeaders does not cover the section table");
  image.headers.resize(image.sizeOfHeaders);
  source.read(0, image.headers.data(), image.headers.size());

  uint32_t countField = image.pe32plus ? kOptDirectoryCountPe32Plus : kOptDirectoryCountPe32;
  image.directoryOffset = image.optionalOffset + countField + 4;
  need(image.optionalSize >= countField + 4, label, "optional header too short");
  image.directoryCount =
      std::min<uint32_t>(kDataDirectoryMostCount, loadLe32(image.headers.data() + image.optionalOffset + countField));
  need(countField + 4 + uint64_t(kDataDirectorySize) * image.directoryCount <= image.optionalSize, label,
       "data directories reach past the optional header");

  for (uint16_t i = 0; i < sectionCount; ++i) {
    const uint8_t* entry = image.headers.data() + image.sectionTableOffset + kSectionHeaderSize * i;
    PeSection section;
    std::copy(entry + kSectionName, entry + kSectionName + kSectionNameSize, section.name);
    section.virtualSize = loadLe32(entry + kSectionVirtualSize);
    section.virtualAddress = loadLe32(entry + kSectionVirtualAddress);
    section.rawSize = loadLe32(entry + kSectionRawSize);
    section.rawPointer = loadLe32(entry + kSectionRawPointer);
    section.characteristics = loadLe32(entry + kSectionCharacteristics);
    need(section.rawSize == 0 || uint64_t(section.rawPointer) + section.rawSize <= source.size(), label,
         "a section's data reaches past the end of the file");
    image.sections.push_back(section);
  }
  return image;
}

std::string subsystemName(uint16_t subsystem) {
  if (subsystem == kSubsystemConsole) return "console (3)";
  if (subsystem == kSubsystemGui) return "GUI (2)";
  return std::to_string(subsystem);
}

static ImageMachine machineOf(uint16_t machine) {
  switch (machine) {
    case kMachineAmd64: return ImageMachine::kX64;
    case kMachineI386: return ImageMachine::kX86;
    case kMachineArm64: return ImageMachine::kArm64;
    default: return ImageMachine::kOther;
  }
}

ImageKind imageKind(const PeImage& image) {
  ImageKind kind;
  kind.pe32plus = image.pe32plus;
  kind.dll = (image.fileCharacteristics & kCoffDll) != 0;
  kind.executable = (image.fileCharacteristics & kCoffExecutableImage) != 0;
  kind.machine = machineOf(image.machine);
  kind.windowsSubsystem = image.subsystem == kSubsystemGui || image.subsystem == kSubsystemConsole;
  return kind;
}

std::string stubImageProblem(const PeImage& image) {
  ImageKind kind = imageKind(image);
  if (!kind.pe32plus) return "a 32-bit (PE32) image, not PE32+";
  if (kind.dll) return "a DLL, not an executable";
  if (!kind.executable) return "not marked as an executable image";
  if (!kind.windowsSubsystem) {
    return "for subsystem " + std::to_string(image.subsystem) + ", not the Windows GUI (2) or console (3) subsystem";
  }
  return "";
}
