// The cached mode's two records: constants only, shared by the launcher and
// the packer (no Win32, no launcher state).
//
// The mode record is resource kPayloadResourceType/kCacheModeResourceId of
// the executable, beside the payload, written by `kestav-onefile pack
// --cache`. An executable without it runs in the temporary mode. Layout,
// little-endian:
//   0   4 bytes  kCacheModeMagic
//   4   u16      kCacheModeVersion
//   6   u16      kCacheModeCached
//   8   16 bytes the payload digest: 16 lower-case hex digits (ASCII), the
//                first 8 bytes of the SHA-256 of the whole payload resource
//   24  u16      N, the template's length in UTF-16 units (no terminator)
//   26  N units  the target directory's template, then one zero unit
// The template is "{LOCAL_APPDATA}\kestav-onefile\<name>-<digest>", where
// <name> is the main program's file name without its extension, every unit
// other than an ASCII letter, digit, '-', '_' or '.' replaced by '_'.
// Version 2 adds how the child's command line is made (pack --argv0):
//   26+2N+2  u16  kCacheArgv0Launcher or kCacheArgv0Child
// and its mode may also be kCacheModeTemporary, for an executable that runs
// in the temporary mode with the child's own name: then the digest is 16
// '0' digits and the template is empty (N = 0, the zero unit alone). The
// packer writes version 1 whenever the setting is the launcher's, so that
// such an executable runs on every stub; a stub that knows only version 1
// refuses a version 2 record with its damaged-record message instead of
// starting the child with another command line than it was packed for.
//
// The completion record is the file kCompletionRecordName at the top of an
// installed cache directory, written last, once every entry is on disk.
// Layout, little-endian:
//   0   4 bytes  kCompletionMagic
//   4   u32      kCompletionVersion
//   8   16 bytes the payload digest, as in the mode record
//   24  u32      the number of directory blocks D
//   28  u32      the number of items I in all blocks together
//   32  u32 + units  the main program's name relative to the directory,
//                backslash separated: a file that the blocks list, below
//                directories that they list
//   then, from version 2 on: u32 + units  the full path of the executable
//                whose launch installed the directory, as the system gave
//                it to that launch (GetModuleFileNameW): the application
//                the directory belongs to
//   then D blocks, each: u32 + units (the directory relative to the top, ""
//   for the top itself), u32 item count, then that many items sorted by
//   their names' UTF-16 units: u32 + units (the name within the block's
//   directory), u32 kind (kCompletionKindFile or kCompletionKindDirectory),
//   u64 size, u64 last-write time (100-ns units since 1601, as listed).
// Every text is a u32 unit count followed by that many UTF-16LE units. Every
// name (the main program's, a block's directory, an item's) obeys the rule
// of the payload's entry names (format/payload_format.h); an item's name is
// one component, without separators.
// A record of version 1 lacks the executable's path: its directory can be
// run from, but no launch can tell which application it belongs to.
#pragma once

#include <stdint.h>

inline constexpr uint16_t kCacheModeResourceId = 28;
inline constexpr char kCacheModeMagic[] = {'K', 'O', 'F', 'M'};
inline constexpr uint16_t kCacheModeVersion = 1;
inline constexpr uint16_t kCacheModeCached = 1;
inline constexpr uint16_t kCacheModeVersionWithArgv0 = 2;
inline constexpr uint16_t kCacheModeTemporary = 0;
// The child's command line: the launcher's unchanged, or the launcher's
// with its program-name token replaced by the child's own quoted path.
inline constexpr uint16_t kCacheArgv0Launcher = 0;
inline constexpr uint16_t kCacheArgv0Child = 1;
inline constexpr uint32_t kCacheDigestChars = 16;
// The mode record's fields: where each begins.
inline constexpr uint32_t kCacheModeMagicOffset = 0;
inline constexpr uint32_t kCacheModeVersionOffset = 4;
inline constexpr uint32_t kCacheModeModeOffset = 6;
inline constexpr uint32_t kCacheModeDigestOffset = 8;
inline constexpr uint32_t kCacheModeTemplateUnitsOffset = 24;
// The fixed part's size, where the template's units begin.
inline constexpr uint32_t kCacheModeHeaderSize = 26;

static_assert(kCacheModeDigestOffset + kCacheDigestChars == kCacheModeTemplateUnitsOffset, "mode record fields");
static_assert(kCacheModeTemplateUnitsOffset + 2 == kCacheModeHeaderSize, "mode record fields");

// The digest's digits, as the packer writes them and the launcher accepts
// them: lower-case hexadecimal only.
inline constexpr char kCacheDigestDigits[] = "0123456789abcdef";
inline constexpr bool cacheIsDigestDigit(uint32_t unit) {
  return (unit >= '0' && unit <= '9') || (unit >= 'a' && unit <= 'f');
}

// The template's variable and folder: what `list` shows and the README tells.
inline constexpr char16_t kCacheTemplatePrefix[] = u"{LOCAL_APPDATA}\\kestav-onefile\\";

// The completion record's file, which no entry of a cached payload may be named.
inline constexpr char16_t kCompletionRecordName[] = u".kestav-onefile-complete";
inline constexpr char kCompletionMagic[] = {'K', 'O', 'F', 'C'};
inline constexpr uint32_t kCompletionVersion = 2;
// The earlier version still read: without the executable's path.
inline constexpr uint32_t kCompletionVersionWithoutExecutable = 1;
inline constexpr uint32_t kCompletionKindFile = 0;
inline constexpr uint32_t kCompletionKindDirectory = 1;
// The completion record's fixed fields: where each begins.
inline constexpr uint32_t kCompletionMagicOffset = 0;
inline constexpr uint32_t kCompletionVersionOffset = 4;
inline constexpr uint32_t kCompletionDigestOffset = 8;
inline constexpr uint32_t kCompletionBlockCountOffset = 24;
inline constexpr uint32_t kCompletionItemCountOffset = 28;
// The fixed part's size, where the main program's name begins.
inline constexpr uint32_t kCompletionHeaderSize = 32;
// What follows an item's name: its kind (u32), size (u64) and time (u64).
inline constexpr uint32_t kCompletionItemFieldsBytes = 20;
static_assert(kCompletionDigestOffset + kCacheDigestChars == kCompletionBlockCountOffset, "record fields");
static_assert(kCompletionItemCountOffset + 4 == kCompletionHeaderSize, "completion record fields");
// The smallest block (an empty name and a count) and the smallest item (an
// empty name and its fields): larger counts than the record's size allows
// are damage.
inline constexpr uint32_t kCompletionBlockMinBytes = 8;
inline constexpr uint32_t kCompletionItemMinBytes = 4 + kCompletionItemFieldsBytes;
// A larger record is taken as damaged (about 1.5 million entries).
inline constexpr uint32_t kCompletionRecordMaxBytes = 256u << 20;
