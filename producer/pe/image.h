// Reading a PE image's headers: the COFF header, the optional header (PE32
// or PE32+), the data directories and the section table, with the mapping
// of relative virtual addresses to file offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "producer/host/byte_io.h"
#include "producer/pe/pe_format.h"

struct PeSection {
  uint8_t name[8];
  uint32_t virtualSize;
  uint32_t virtualAddress;
  uint32_t rawSize;
  uint32_t rawPointer;
  uint32_t characteristics;
};

struct PeDataDirectory {
  uint32_t address;
  uint32_t size;
};

struct PeImage {
  std::string label;              // the file's name, for messages
  std::vector<uint8_t> headers;   // the file's first sizeOfHeaders bytes
  uint64_t fileSize = 0;
  uint32_t coffOffset = 0;        // the "PE\0\0" signature is 4 bytes before it
  uint32_t optionalOffset = 0;
  uint16_t optionalSize = 0;
  bool pe32plus = false;
  uint16_t machine = 0;
  uint16_t fileCharacteristics = 0;
  uint16_t subsystem = 0;
  uint32_t sectionAlignment = 0;
  uint32_t fileAlignment = 0;
  uint32_t sizeOfHeaders = 0;
  uint32_t sizeOfImage = 0;
  uint32_t checksum = 0;
  uint32_t directoryCount = 0;    // NumberOfRvaAndSizes, at most 16
  uint32_t directoryOffset = 0;   // file offset of the first data directory
  uint32_t sectionTableOffset = 0;
  std::vector<PeSection> sections;

  PeDataDirectory directory(int index) const;
  // The file offset of `length` bytes at `rva`: true when they lie within
  // one section's raw data (or within the headers).
  bool rvaToOffset(uint32_t rva, uint32_t length, uint32_t& offset) const;
  // The end of the last section's raw data in the file.
  uint64_t rawEnd() const;
  // The end of the last section in memory, before alignment.
  uint64_t virtualEnd() const;
  uint32_t checksumOffset() const { return optionalOffset + kOptCheckSum; }
};

// Parses the headers of the image in `source`. Throws ProducerError
// "LABEL: REASON" for anything that is not a well-formed PE image.
PeImage readPeImage(const ByteSource& source, const std::string& label);

// "console (3)", "GUI (2)", or the number of any other subsystem.
std::string subsystemName(uint16_t subsystem);

// The machines that the packer tells apart.
enum class ImageMachine { kX64, kX86, kArm64, kOther };

// What an image is, in the terms that every check of an image's kind uses:
// the launcher stub must be a PE32+ executable for the Windows GUI or
// console subsystem, the main program an executable for x64 or x86 and one
// of those subsystems.
struct ImageKind {
  bool pe32plus = false;        // a PE32+ optional header, not PE32
  bool dll = false;             // IMAGE_FILE_DLL
  bool executable = false;      // IMAGE_FILE_EXECUTABLE_IMAGE
  ImageMachine machine = ImageMachine::kOther;
  bool windowsSubsystem = false;  // the Windows GUI or console subsystem
};
ImageKind imageKind(const PeImage& image);

// "" when the image is a PE32+ executable for the Windows GUI or console
// subsystem (the kinds of image a launcher stub is: the stub as built, or
// an earlier output), otherwise what it is instead.
std::string stubImageProblem(const PeImage& image);

inline uint32_t alignUp(uint32_t value, uint32_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}
