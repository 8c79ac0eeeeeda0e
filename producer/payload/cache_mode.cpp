#include "producer/payload/cache_mode.h"

#include <algorithm>
#include <cstring>

#include "format/cache_format.h"
#include "producer/host/errors.h"

namespace {

bool keptInName(char16_t unit) {
  return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9') ||
         unit == u'-' || unit == u'_' || unit == u'.';
}

void putLe16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void storeLe16(std::vector<uint8_t>& out, size_t at, uint16_t value) {
  out[at] = static_cast<uint8_t>(value);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

uint16_t le16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

bool isDigestText(const std::string& text) {
  if (text.size() != kCacheDigestChars) return false;
  for (char c : text) {
    if (!cacheIsDigestDigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

std::string cacheProgramName(const std::u16string& mainEntryName) {
  size_t start = mainEntryName.find_last_of(u"\\/");
  std::u16string file = mainEntryName.substr(start == std::u16string::npos ? 0 : start + 1);
  size_t dot = file.find_last_of(u'.');
  if (dot != std::u16string::npos && dot > 0) file.resize(dot);
  std::string name;
  for (char16_t unit : file) name += keptInName(unit) ? static_cast<char>(unit) : '_';
  return name.empty() ? "app" : name;
}

std::string cacheDigestText(const std::array<uint8_t, 32>& sha256) {
  std::string text;
  for (size_t i = 0; i < kCacheDigestChars / 2; ++i) {
    text += kCacheDigestDigits[sha256[i] >> 4];
    text += kCacheDigestDigits[sha256[i] & 15];
  }
  return text;
}

std::u16string cacheTemplate(const std::string& name, const std::string& digest) {
  std::u16string text = kCacheTemplatePrefix;
  for (char c : name + "-" + digest) text += static_cast<char16_t>(c);
  return text;
}

namespace {

std::vector<uint8_t> modeRecord(uint16_t version, uint16_t mode, const std::string& digest,
                                const std::u16string& templateText) {
  std::vector<uint8_t> out(kCacheModeHeaderSize);
  std::memcpy(out.data() + kCacheModeMagicOffset, kCacheModeMagic, sizeof kCacheModeMagic);
  storeLe16(out, kCacheModeVersionOffset, version);
  storeLe16(out, kCacheModeModeOffset, mode);
  std::copy_n(digest.begin(), kCacheDigestChars, out.begin() + kCacheModeDigestOffset);
  storeLe16(out, kCacheModeTemplateUnitsOffset, static_cast<uint16_t>(templateText.size()));
  for (char16_t unit : templateText) putLe16(out, unit);
  putLe16(out, 0);
  if (version == kCacheModeVersionWithArgv0) putLe16(out, kCacheArgv0Child);
  return out;
}

}  // namespace

std::vector<uint8_t> cacheModeRecord(const std::string& digest, const std::u16string& templateText,
                                     bool childNamesItself) {
  return modeRecord(childNamesItself ? kCacheModeVersionWithArgv0 : kCacheModeVersion, kCacheModeCached, digest,
                    templateText);
}

std::vector<uint8_t> temporaryModeRecord() {
  return modeRecord(kCacheModeVersionWithArgv0, kCacheModeTemporary, std::string(kCacheDigestChars, '0'), u"");
}

CacheModeRecord readCacheModeRecord(const std::vector<uint8_t>& bytes, const std::string& label) {
  auto fail = [&](const std::string& what) -> CacheModeRecord {
    throw ProducerError(label + ": its cache mode record (resource RT_RCDATA " +
                        std::to_string(kCacheModeResourceId) + ") " + what);
  };
  if (bytes.size() < kCacheModeHeaderSize ||
      std::memcmp(bytes.data() + kCacheModeMagicOffset, kCacheModeMagic, sizeof kCacheModeMagic) != 0) {
    return fail("does not begin with \"KOFM\"");
  }
  uint16_t version = le16(bytes, kCacheModeVersionOffset);
  uint16_t mode = le16(bytes, kCacheModeModeOffset);
  CacheModeRecord record;
  record.cached = mode == kCacheModeCached;
  bool known = version == kCacheModeVersion || version == kCacheModeVersionWithArgv0;
  if (!known || (!record.cached && !(version == kCacheModeVersionWithArgv0 && mode == kCacheModeTemporary))) {
    return fail("has a version or mode this launcher does not know");
  }
  auto digest = bytes.begin() + kCacheModeDigestOffset;
  record.digest.assign(digest, digest + kCacheDigestChars);
  if (!isDigestText(record.digest)) return fail("holds no 16-digit digest");
  size_t units = le16(bytes, kCacheModeTemplateUnitsOffset);
  if (bytes.size() < kCacheModeHeaderSize + 2 * (units + 1)) return fail("is cut short");
  if ((units == 0) == record.cached) return fail("has a template that does not match its mode");
  for (size_t i = 0; i < units; ++i) {
    record.templateText += static_cast<char16_t>(le16(bytes, kCacheModeHeaderSize + 2 * i));
  }
  if (le16(bytes, kCacheModeHeaderSize + 2 * units) != 0) return fail("has an unterminated template");
  if (version == kCacheModeVersionWithArgv0) {
    size_t at = kCacheModeHeaderSize + 2 * (units + 1);
    if (bytes.size() < at + 2) return fail("is cut short");
    uint16_t setting = le16(bytes, at);
    if (setting != kCacheArgv0Launcher && setting != kCacheArgv0Child) return fail("has an unknown --argv0 setting");
    record.childNamesItself = setting == kCacheArgv0Child;
  }
  return record;
}

bool isCompletionRecordName(const std::u16string& name) {
  std::u16string expected = kCompletionRecordName;
  if (name.size() != expected.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char16_t unit = name[i] >= u'A' && name[i] <= u'Z' ? static_cast<char16_t>(name[i] + 32) : name[i];
    if (unit != expected[i]) return false;
  }
  return true;
}
