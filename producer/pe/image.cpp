#include "producer/pe/image.h"

#include <algorithm>

#include "producer/host/errors.h"

PeDataDirectory PeImage::directory(int index) const {
  if (static_cast<uint32_t>(index) >= directoryCount) return {0, 0};
  const uint8_t* entry = headers.data() + directoryOffset + 8 * index;
  return {loadLe32(entry), loadLe32(entry + 4)};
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
  uint8_t dos[64];
  need(source.size() >= sizeof dos, label, "too short for a DOS header");
  source.read(0, dos, sizeof dos);
  need(dos[0] == 'M' && dos[1] == 'Z', label, "no MZ signature");
  uint32_t peOffset = loadLe32(dos + 60);
  need(uint64_t(peOffset) + 24 <= source.size(), label, "the PE header lies outside the file");
  uint8_t coff[24];
  source.read(peOffset, coff, sizeof coff);
  need(coff[0] == 'P' && coff[1] == 'E' && coff[2] == 0 && coff[3] == 0, label, "no PE signature");
  image.coffOffset = peOffset + 4;
  image.machine = loadLe16(coff + 4);
  uint16_t sectionCount = loadLe16(coff + 6);
  image.optionalSize = loadLe16(coff + 20);
  image.fileCharacteristics = loadLe16(coff + 22);
  image.optionalOffset = image.coffOffset + 20;
  need(image.optionalSize >= 68 + 24, label, "optional header too short");
  uint8_t magic[2];
  need(uint64_t(image.optionalOffset) + image.optionalSize <= source.size(), label,
       "optional header reaches past the end of the file");
  source.read(image.optionalOffset, magic, 2);
  uint16_t magicValue = loadLe16(magic);
  need(magicValue == 0x20B || magicValue == 0x10B, label, "unknown optional header magic");
  image.pe32plus = magicValue == 0x20B;

  // The headers proper: everything up to SizeOfHeaders.
  uint8_t fields[72];
  source.read(image.optionalOffset, fields, sizeof fields);
  image.sectionAlignment = loadLe32(fields + 32);
  image.fileAlignment = loadLe32(fields + 36);
  image.sizeOfImage = loadLe32(fields + 56);
  image.sizeOfHeaders = loadLe32(fields + 60);
  image.checksum = loadLe32(fields + 64);
  image.subsystem = loadLe16(fields + 68);
  need(image.fileAlignment >= 512 && image.fileAlignment <= 65536 &&
           (image.fileAlignment & (image.fileAlignment - 1)) == 0,
       label, "file alignment is not a power of two from 512 to 64 KiB");
  need(image.sectionAlignment >= image.fileAlignment &&
           (image.sectionAlignment & (image.sectionAlignment - 1)) == 0,
       label, "section alignment is not a power of two at least the file alignment");
  image.sectionTableOffset = image.optionalOffset + image.optionalSize;
  uint64_t tableEnd = uint64_t(image.sectionTableOffset) + 40ull * sectionCount;
  need(image.sizeOfHeaders >= tableEnd && image.sizeOfHeaders <= source.size(), label,
       "SizeOfHeaders does not cover the section table");
  image.headers.resize(image.sizeOfHeaders);
  source.read(0, image.headers.data(), image.headers.size());

  uint32_t countField = image.pe32plus ? 108 : 92;
  image.directoryOffset = image.optionalOffset + countField + 4;
  need(image.optionalSize >= countField + 4, label, "optional header too short");
  image.directoryCount = std::min<uint32_t>(16, loadLe32(image.headers.data() + image.optionalOffset + countField));
  need(countField + 4 + 8ull * image.directoryCount <= image.optionalSize, label,
       "data directories reach past the optional header");

  for (uint16_t i = 0; i < sectionCount; ++i) {
    const uint8_t* entry = image.headers.data() + image.sectionTableOffset + 40 * i;
    PeSection section;
    std::copy(entry, entry + 8, section.name);
    section.virtualSize = loadLe32(entry + 8);
    section.virtualAddress = loadLe32(entry + 12);
    section.rawSize = loadLe32(entry + 16);
    section.rawPointer = loadLe32(entry + 20);
    section.characteristics = loadLe32(entry + 36);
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

std::string stubImageProblem(const PeImage& image) {
  if (!image.pe32plus) return "a 32-bit (PE32) image, not PE32+";
  if (image.fileCharacteristics & 0x2000) return "a DLL, not an executable";
  if (!(image.fileCharacteristics & 0x0002)) return "not marked as an executable image";
  if (image.subsystem != kSubsystemGui && image.subsystem != kSubsystemConsole) {
    return "for subsystem " + std::to_string(image.subsystem) + ", not the Windows GUI (2) or console (3) subsystem";
  }
  return "";
}
