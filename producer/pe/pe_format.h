// The PE format's offsets and values that the image reader and the resource
// writer share: the DOS stub's pointer, the COFF header, the optional header
// (PE32 and PE32+), the data directories and the section headers. Constants
// only.
#pragma once

#include <cstdint>

// The DOS header, and where it keeps the offset of the "PE\0\0" signature.
inline constexpr uint32_t kDosHeaderSize = 64;
inline constexpr uint32_t kDosPeOffsetField = 60;
inline constexpr uint32_t kPeSignatureSize = 4;

// The COFF header's fields, from its start (just after the signature).
inline constexpr uint32_t kCoffHeaderSize = 20;
inline constexpr uint32_t kCoffMachine = 0;
inline constexpr uint32_t kCoffSectionCount = 2;
inline constexpr uint32_t kCoffOptionalHeaderSize = 16;
inline constexpr uint32_t kCoffCharacteristics = 18;
inline constexpr uint16_t kCoffExecutableImage = 0x0002;  // IMAGE_FILE_EXECUTABLE_IMAGE
inline constexpr uint16_t kCoffDll = 0x2000;              // IMAGE_FILE_DLL

// The optional header's fields, from its start: the same in PE32 and PE32+
// up to the subsystem; the data directories' count lies further in PE32+.
inline constexpr uint32_t kOptMagic = 0;
inline constexpr uint16_t kOptMagicPe32 = 0x10B;
inline constexpr uint16_t kOptMagicPe32Plus = 0x20B;
inline constexpr uint32_t kOptSizeOfInitializedData = 8;
inline constexpr uint32_t kOptSectionAlignment = 32;
inline constexpr uint32_t kOptFileAlignment = 36;
inline constexpr uint32_t kOptSizeOfImage = 56;
inline constexpr uint32_t kOptSizeOfHeaders = 60;
inline constexpr uint32_t kOptCheckSum = 64;
inline constexpr uint32_t kOptSubsystem = 68;
// The fixed fields the reader needs at least: up to the subsystem and a
// little beyond, in either kind.
inline constexpr uint32_t kOptReadBytes = 72;
inline constexpr uint32_t kOptDirectoryCountPe32 = 92;
inline constexpr uint32_t kOptDirectoryCountPe32Plus = 108;

// The data directories: each an address and a size.
inline constexpr uint32_t kDataDirectorySize = 8;
inline constexpr uint32_t kDataDirectoryMostCount = 16;
inline constexpr int kDirectoryImport = 1;
inline constexpr int kDirectoryResource = 2;
inline constexpr int kDirectorySecurity = 4;  // the certificate table; its "address" is a file offset
inline constexpr int kDirectoryDelayImport = 13;

// A section header's fields, from its start.
inline constexpr uint32_t kSectionHeaderSize = 40;
inline constexpr uint32_t kSectionName = 0;
inline constexpr uint32_t kSectionNameSize = 8;
inline constexpr uint32_t kSectionVirtualSize = 8;
inline constexpr uint32_t kSectionVirtualAddress = 12;
inline constexpr uint32_t kSectionRawSize = 16;
inline constexpr uint32_t kSectionRawPointer = 20;
inline constexpr uint32_t kSectionCharacteristics = 36;
inline constexpr uint32_t kSectionInitializedData = 0x00000040;  // IMAGE_SCN_CNT_INITIALIZED_DATA
inline constexpr uint32_t kSectionReadable = 0x40000000;         // IMAGE_SCN_MEM_READ

inline constexpr uint16_t kSubsystemGui = 2;
inline constexpr uint16_t kSubsystemConsole = 3;
