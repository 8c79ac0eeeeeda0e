// The PE format's offsets and values that the image reader and the resource
// writer share: the DOS stub's pointer, the COFF header and its machine
// values, the optional header (PE32 and PE32+) and its subsystem values, the
// data directories, the section headers and the resource directory's
// records. Constants only.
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

// The COFF header's Machine values that the packer tells apart.
inline constexpr uint16_t kMachineI386 = 0x014C;   // IMAGE_FILE_MACHINE_I386
inline constexpr uint16_t kMachineAmd64 = 0x8664;  // IMAGE_FILE_MACHINE_AMD64
inline constexpr uint16_t kMachineArm64 = 0xAA64;  // IMAGE_FILE_MACHINE_ARM64
// Named in messages only.
inline constexpr uint16_t kMachineArm = 0x01C0;      // IMAGE_FILE_MACHINE_ARM
inline constexpr uint16_t kMachineThumb = 0x01C2;    // IMAGE_FILE_MACHINE_THUMB
inline constexpr uint16_t kMachineArmNt = 0x01C4;    // IMAGE_FILE_MACHINE_ARMNT
inline constexpr uint16_t kMachineIa64 = 0x0200;     // IMAGE_FILE_MACHINE_IA64
inline constexpr uint16_t kMachineArm64Ec = 0xA641;  // IMAGE_FILE_MACHINE_ARM64EC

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
inline constexpr uint32_t kDataDirectoryAddress = 0;
inline constexpr uint32_t kDataDirectoryLength = 4;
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

// The optional header's Subsystem values of the programs the launcher starts.
inline constexpr uint16_t kSubsystemGui = 2;      // IMAGE_SUBSYSTEM_WINDOWS_GUI
inline constexpr uint16_t kSubsystemConsole = 3;  // IMAGE_SUBSYSTEM_WINDOWS_CUI

// The resource directory: a tree of directory tables, each a header and its
// entries, the leaves data entries; every offset in them is relative to the
// directory's start.
// A table's header (IMAGE_RESOURCE_DIRECTORY) and its fields.
inline constexpr uint32_t kResourceTableHeaderSize = 16;
inline constexpr uint32_t kResourceTableCharacteristics = 0;
inline constexpr uint32_t kResourceTableTimeDateStamp = 4;
inline constexpr uint32_t kResourceTableMajorVersion = 8;
inline constexpr uint32_t kResourceTableMinorVersion = 10;
inline constexpr uint32_t kResourceTableNamedCount = 12;  // the named entries come first
inline constexpr uint32_t kResourceTableIdCount = 14;     // then the integer ones
// An entry (IMAGE_RESOURCE_DIRECTORY_ENTRY), just after the header or the
// entry before it: its name or integer identifier, then its target.
inline constexpr uint32_t kResourceEntrySize = 8;
inline constexpr uint32_t kResourceEntryName = 0;
inline constexpr uint32_t kResourceEntryTarget = 4;
// The high bit of the name field marks an offset of a name (a length, then
// that many UTF-16 units) instead of an identifier; that of the target field
// an offset of a table instead of a data entry.
inline constexpr uint32_t kResourceNameIsString = 0x80000000u;
inline constexpr uint32_t kResourceTargetIsTable = 0x80000000u;
// A name's length field, in front of its units.
inline constexpr uint32_t kResourceNameLengthSize = 2;
inline constexpr uint32_t kResourceNameUnitSize = 2;
// A data entry (IMAGE_RESOURCE_DATA_ENTRY): the data's address (an RVA, not
// relative to the directory), its size, its code page and a reserved field.
inline constexpr uint32_t kResourceDataEntrySize = 16;
inline constexpr uint32_t kResourceDataAddress = 0;
inline constexpr uint32_t kResourceDataSize = 4;
inline constexpr uint32_t kResourceDataCodePage = 8;

// The entries lie right after the header's two counts, each entry is its
// two fields, and a data entry ends with the reserved field after the code
// page.
static_assert(kResourceTableIdCount + 2 == kResourceTableHeaderSize, "the header ends with the two counts");
static_assert(kResourceEntryTarget + 4 == kResourceEntrySize, "an entry is its name and its target");
static_assert(kResourceDataCodePage + 8 == kResourceDataEntrySize, "the code page and the reserved field end it");
