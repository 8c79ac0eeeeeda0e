// An executable's version information (RT_VERSION 1, VS_VERSIONINFO): the
// fixed file and product versions, the string tables (CompanyName,
// FileVersion, ...) and the translations, read from its binary form and
// written again.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum : uint32_t {
  kResourceVersion = 16,  // RT_VERSION
  kVersionInfoId = 1,     // VS_VERSION_INFO, the one the system's version functions read
};

struct VersionStringTable {
  std::u16string key;  // language and code page as 8 hex digits, e.g. "040904b0"
  std::vector<std::pair<std::u16string, std::u16string>> strings;  // in their order
};

struct VersionInfo {
  // VS_FIXEDFILEINFO as its 13 fields: signature 0xFEEF04BD, structure
  // version, file version (MS, LS), product version (MS, LS), flags mask,
  // flags, OS, type, subtype, date (MS, LS).
  std::array<uint32_t, 13> fixed{};
  bool hasFixed = false;
  std::vector<VersionStringTable> tables;
  std::vector<uint8_t> translations;  // the value of VarFileInfo\Translation
  bool hasTranslations = false;
};

// Parses `bytes`. False, with `problem` saying why, for anything that is not
// a well-formed VS_VERSIONINFO.
bool parseVersionInfo(const std::vector<uint8_t>& bytes, VersionInfo& info, std::string& problem);

// The binary form of `info`. Throws ProducerError when it would exceed the
// 65535 bytes that its length field can count.
std::vector<uint8_t> serializeVersionInfo(const VersionInfo& info);

// The string keys that may be set, in the order a new table lists them.
const std::vector<std::string>& versionStringKeys();

// Sets string `key` (one of versionStringKeys()) in every string table (in
// a new one for the neutral language and Unicode when there is none). For
// FileVersion and ProductVersion given as dotted numbers (1 to 4 numbers
// from 0 to 65535) the fixed version follows, missing numbers being 0.
void setVersionString(VersionInfo& info, const std::string& key, const std::u16string& value);

// A version information for an executable that has none.
VersionInfo emptyVersionInfo();
