#include "producer/pe/version_info.h"

#include <algorithm>

#include "producer/host/byte_io.h"
#include "producer/host/errors.h"

namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BDu;
constexpr size_t kFixedBytes = 52;
constexpr uint16_t kBinary = 0, kText = 1;

size_t align4(size_t offset) { return (offset + 3) & ~size_t(3); }

// One block of the version information: wLength, wValueLength, wType, the
// key, the value, the children, each part 4-byte aligned.
struct Block {
  std::u16string key;
  uint16_t type = 0;
  size_t valueStart = 0, valueEnd = 0;  // for text, up to the block's end
  size_t childrenStart = 0, end = 0;
};

bool readBlock(const std::vector<uint8_t>& bytes, size_t offset, size_t limit, Block& block) {
  if (offset + 6 > limit) return false;
  uint16_t length = loadLe16(&bytes[offset]), valueLength = loadLe16(&bytes[offset + 2]);
  block.type = loadLe16(&bytes[offset + 4]);
  if (length < 6 || offset + length > limit) return false;
  block.end = offset + length;
  block.key.clear();
  size_t at = offset + 6;
  for (;; at += 2) {
    if (at + 2 > block.end) return false;
    char16_t unit = static_cast<char16_t>(loadLe16(&bytes[at]));
    if (unit == 0) break;
    block.key.push_back(unit);
  }
  block.valueStart = std::min(align4(at + 2), block.end);
  if (block.type == kText) {
    // Writers disagree on whether a text value's length counts units or
    // bytes; its text ends at the first zero unit or at the block's end.
    block.valueEnd = valueLength == 0 ? block.valueStart : block.end;
    block.childrenStart = std::min(align4(block.valueStart + 2 * size_t(valueLength)), block.end);
  } else {
    if (block.valueStart + valueLength > block.end) return false;
    block.valueEnd = block.valueStart + valueLength;
    block.childrenStart = std::min(align4(block.valueEnd), block.end);
  }
  return true;
}

// The children of `parent`, each read with readBlock; false when one is damaged.
bool readChildren(const std::vector<uint8_t>& bytes, const Block& parent, std::vector<Block>& children) {
  children.clear();
  for (size_t at = parent.childrenStart; align4(at) < parent.end;) {
    // Zeros after the last child are padding.
    if (align4(at) + 2 <= parent.end && loadLe16(&bytes[align4(at)]) == 0) break;
    Block child;
    if (!readBlock(bytes, align4(at), parent.end, child)) return false;
    children.push_back(child);
    at = child.end;
  }
  return true;
}

std::u16string textValue(const std::vector<uint8_t>& bytes, const Block& block) {
  std::u16string text;
  for (size_t at = block.valueStart; at + 2 <= block.valueEnd; at += 2) {
    char16_t unit = static_cast<char16_t>(loadLe16(&bytes[at]));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

bool parseStringFileInfo(const std::vector<uint8_t>& bytes, const Block& block, VersionInfo& info) {
  std::vector<Block> tables;
  if (!readChildren(bytes, block, tables)) return false;
  for (const Block& tableBlock : tables) {
    VersionStringTable table;
    table.key = tableBlock.key;
    std::vector<Block> strings;
    if (!readChildren(bytes, tableBlock, strings)) return false;
    for (const Block& string : strings) table.strings.emplace_back(string.key, textValue(bytes, string));
    info.tables.push_back(std::move(table));
  }
  return true;
}

bool parseVarFileInfo(const std::vector<uint8_t>& bytes, const Block& block, VersionInfo& info) {
  std::vector<Block> vars;
  if (!readChildren(bytes, block, vars)) return false;
  for (const Block& var : vars) {
    if (var.key != u"Translation" || info.hasTranslations) continue;
    info.translations.assign(bytes.begin() + static_cast<ptrdiff_t>(var.valueStart),
                             bytes.begin() + static_cast<ptrdiff_t>(var.valueEnd));
    info.hasTranslations = true;
  }
  return true;
}

// Appends a block; `fill` appends its value and children and returns the
// value's length field.
template <typename Fill>
void putBlock(std::vector<uint8_t>& out, const std::u16string& key, uint16_t type, Fill fill) {
  out.resize(align4(out.size()), 0);
  size_t start = out.size();
  out.resize(start + 6, 0);
  for (char16_t unit : key) {
    out.push_back(static_cast<uint8_t>(unit));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
  out.resize(align4(out.size() + 2), 0);
  uint16_t valueLength = fill();
  size_t length = out.size() - start;
  if (length > 0xFFFF) throw ProducerError("the version information would exceed 65535 bytes");
  storeLe16(&out[start], static_cast<uint16_t>(length));
  storeLe16(&out[start + 2], valueLength);
  storeLe16(&out[start + 4], type);
}

void putText(std::vector<uint8_t>& out, const std::u16string& text) {
  for (char16_t unit : text) {
    out.push_back(static_cast<uint8_t>(unit));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  }
  out.push_back(0);
  out.push_back(0);
}

// "1.2.3.4" (one to four numbers from 0 to 65535) as the two 32-bit halves
// of a fixed version.
bool dottedVersion(const std::u16string& text, uint32_t& high, uint32_t& low) {
  uint32_t parts[4] = {0, 0, 0, 0};
  size_t count = 0;
  size_t at = 0;
  while (true) {
    if (count == 4 || at >= text.size() || text[at] < u'0' || text[at] > u'9') return false;
    uint32_t value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
      value = value * 10 + (text[at] - u'0');
      if (value > 0xFFFF) return false;
    }
    parts[count++] = value;
    if (at == text.size()) break;
    if (text[at++] != u'.') return false;
  }
  high = parts[0] << 16 | parts[1];
  low = parts[2] << 16 | parts[3];
  return true;
}

std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

bool parseVersionInfo(const std::vector<uint8_t>& bytes, VersionInfo& info, std::string& problem) {
  info = VersionInfo();
  Block root;
  if (!readBlock(bytes, 0, bytes.size(), root) || root.key != u"VS_VERSION_INFO") {
    problem = "its version information is damaged";
    return false;
  }
  if (root.valueEnd - root.valueStart >= kFixedBytes) {
    for (size_t i = 0; i < info.fixed.size(); ++i) info.fixed[i] = loadLe32(&bytes[root.valueStart + 4 * i]);
    if (info.fixed[0] != kFixedSignature) {
      problem = "its version information is damaged (no VS_FIXEDFILEINFO signature)";
      return false;
    }
    info.hasFixed = true;
  }
  std::vector<Block> children;
  bool sound = readChildren(bytes, root, children);
  for (const Block& child : children) {
    if (!sound) break;
    if (child.key == u"StringFileInfo") sound = parseStringFileInfo(bytes, child, info);
    else if (child.key == u"VarFileInfo") sound = parseVarFileInfo(bytes, child, info);
  }
  if (!sound) problem = "its version information is damaged";
  return sound;
}

std::vector<uint8_t> serializeVersionInfo(const VersionInfo& info) {
  std::vector<uint8_t> out;
  putBlock(out, u"VS_VERSION_INFO", kBinary, [&]() -> uint16_t {
    if (info.hasFixed) {
      for (uint32_t field : info.fixed) {
        out.resize(out.size() + 4);
        storeLe32(&out[out.size() - 4], field);
      }
    }
    if (!info.tables.empty()) {
      putBlock(out, u"StringFileInfo", kText, [&]() -> uint16_t {
        for (const VersionStringTable& table : info.tables) {
          putBlock(out, table.key, kText, [&]() -> uint16_t {
            for (const auto& string : table.strings) {
              putBlock(out, string.first, kText, [&]() -> uint16_t {
                putText(out, string.second);
                return static_cast<uint16_t>(std::min<size_t>(string.second.size() + 1, 0xFFFF));
              });
            }
            return 0;
          });
        }
        return 0;
      });
    }
    if (info.hasTranslations) {
      putBlock(out, u"VarFileInfo", kText, [&]() -> uint16_t {
        putBlock(out, u"Translation", kBinary, [&]() -> uint16_t {
          out.insert(out.end(), info.translations.begin(), info.translations.end());
          return static_cast<uint16_t>(info.translations.size());
        });
        return 0;
      });
    }
    return info.hasFixed ? static_cast<uint16_t>(kFixedBytes) : 0;
  });
  return out;
}

const std::vector<std::string>& versionStringKeys() {
  static const std::vector<std::string> keys = {"CompanyName",    "FileDescription", "FileVersion",
                                                "InternalName",   "LegalCopyright",  "OriginalFilename",
                                                "ProductName",    "ProductVersion"};
  return keys;
}

VersionInfo emptyVersionInfo() {
  VersionInfo info;
  info.hasFixed = true;
  info.fixed[0] = kFixedSignature;
  info.fixed[1] = 0x00010000;  // structure version 1.0
  info.fixed[6] = 0x3F;        // VS_FFI_FILEFLAGSMASK
  info.fixed[8] = 0x00040004;  // VOS_NT_WINDOWS32
  info.fixed[9] = 1;           // VFT_APP
  return info;
}

void setVersionString(VersionInfo& info, const std::string& key, const std::u16string& value) {
  if (info.tables.empty()) {
    info.tables.push_back({u"000004b0", {}});  // neutral language, Unicode
    if (!info.hasTranslations) {
      info.translations = {0x00, 0x00, 0xB0, 0x04};
      info.hasTranslations = true;
    }
  }
  std::u16string wideKey = widen(key);
  for (VersionStringTable& table : info.tables) {
    auto it = std::find_if(table.strings.begin(), table.strings.end(),
                           [&](const auto& entry) { return entry.first == wideKey; });
    if (it != table.strings.end()) it->second = value;
    else table.strings.emplace_back(wideKey, value);
  }
  uint32_t high, low;
  bool isFile = key == "FileVersion", isProduct = key == "ProductVersion";
  if ((isFile || isProduct) && dottedVersion(value, high, low)) {
    if (!info.hasFixed) {
      VersionInfo defaults = emptyVersionInfo();
      info.fixed = defaults.fixed;
      info.hasFixed = true;
    }
    info.fixed[isFile ? 2 : 4] = high;
    info.fixed[isFile ? 3 : 5] = low;
  }
}
