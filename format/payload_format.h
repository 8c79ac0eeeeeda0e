// The attached payload's format: constants only, shared by the launcher and
// the packer (no Win32, no launcher state). The payload is resource
// kPayloadResourceType/kPayloadResourceId of the executable, language
// neutral, and holds the signature, one zstd frame over the entry stream and
// an 8-byte little-endian trailer with the count of bytes in front of it.
// The entry stream holds, for each file, its name (UTF-16LE units and a zero
// unit), its size (8 bytes little-endian) and its content; then a zero unit.
#pragma once

#include <stdint.h>

// The first bytes of the payload resource.
inline constexpr char kPayloadSignature[] = {'Q', 'V', 'H'};
inline constexpr uint32_t kPayloadSignatureSize = sizeof kPayloadSignature;
// The trailer after the frame.
inline constexpr uint32_t kPayloadTrailerSize = 8;

// The resource that holds it: RT_RCDATA, integer identifier 27.
inline constexpr uint16_t kPayloadResourceType = 10;
inline constexpr uint16_t kPayloadResourceId = 27;

// The frame's first six bytes as the packer writes them: the zstd magic
// number (little-endian 0xFD2FB528), the frame header descriptor and the
// window byte 0x88, a window of 2^27 bytes, which the launcher's decoder
// accepts at its default limit whatever the input's size. The descriptor is
// 0x04 by default: a content checksum (the low 32 bits of the XXH64 of the
// content) ends the frame, and the decoder checks it when it reaches the
// frame's end, so damage anywhere in the data is noticed. With the packer's
// --no-checksum it is 0x00. Neither declares a content size, is
// single-segment or names a dictionary.
inline constexpr uint8_t kPayloadFrameHeader[] = {0x28, 0xB5, 0x2F, 0xFD, 0x04, 0x88};
inline constexpr uint8_t kPayloadFrameHeaderNoChecksum[] = {0x28, 0xB5, 0x2F, 0xFD, 0x00, 0x88};
// The descriptor's offset in the frame, and the size of the checksum at the
// frame's end.
inline constexpr uint32_t kPayloadFrameDescriptorOffset = 4;
inline constexpr uint32_t kPayloadFrameChecksumSize = 4;
inline constexpr int kPayloadFrameWindowLog = 27;

// The launcher decodes through an output window of this many bytes and
// writes each file in chunks of at most this many.
inline constexpr uint32_t kPayloadOutputWindowBytes = 131072;
inline constexpr uint32_t kPayloadWriteChunkBytes = 32768;

// The longest entry name, in UTF-16 units without the zero unit; the
// launcher refuses a longer one as damaged data.
inline constexpr uint32_t kPayloadNameMaxUnits = 1023;
// The longest full path of the first entry (the program started), target
// directory included, in UTF-16 units without the terminator.
inline constexpr uint32_t kPayloadMainPathMaxUnits = 1023;
// The longest component of a name that Windows file systems hold.
inline constexpr uint32_t kPayloadNameComponentMaxUnits = 255;

// The two rules for entry names.
//
// The launcher refuses (the executable does not start) a name that could
// lead outside its target directory: one with a ':' anywhere, a ".."
// component ('\' or '/' separating), or a component that is a device name:
// CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-COM9, LPT1-LPT9 (or with the
// digits ¹ ² ³), in any letter case, alone or followed by spaces or an
// extension. Nothing else in a name is checked there.
//
// The packer refuses more, everything that Windows documents as not a file
// name or as changing its meaning there: besides the launcher's rule also
// COM0 and LPT0, empty components and ".", a trailing dot or space, the
// characters <>:"|?* and control characters, components longer than
// kPayloadNameComponentMaxUnits, names longer than kPayloadNameMaxUnits,
// names that differ only in letter case, and a main program whose full path
// would not fit kPayloadMainPathMaxUnits. `verify` tells which of the two
// rules a name breaks.
inline constexpr const char16_t* kPayloadDeviceNames[] = {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"};
// COM and LPT followed by one of these units name a device for the launcher;
// the packer adds kPackerOnlyDeviceDigits.
inline constexpr char16_t kPayloadDeviceDigits[] = u"123456789\u00B9\u00B2\u00B3";
inline constexpr char16_t kPackerOnlyDeviceDigits[] = u"0";
