#include "producer/pe/manifest_level.h"

#include <algorithm>
#include <cstring>

#include "producer/host/errors.h"

namespace {

const char kElement[] = "requestedExecutionLevel";

struct Attribute {
  std::string name;
  size_t valueStart = 0, valueEnd = 0;  // the value, between its quotes
  size_t end = 0;                       // after the closing quote
};

// One tag of the manifest: a start tag (with its attributes) or an end tag.
struct Tag {
  bool isEnd = false;
  std::string localName;  // the name without a namespace prefix
  size_t start = 0;       // the '<'
  size_t nameEnd = 0;
  std::vector<Attribute> attributes;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string localNameOf(const std::string& name) {
  size_t colon = name.rfind(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

// The markup, one tag after another, from `pos`. Comments, CDATA sections,
// processing instructions and declarations are passed over whole; text
// between tags is not looked at. False at the end, or where the markup is
// broken (an unterminated comment or quote): nothing after that counts.
bool nextTag(const std::string& text, size_t& pos, Tag& tag) {
  while ((pos = text.find('<', pos)) != std::string::npos) {
    auto skipPast = [&](const char* opener, const char* closer) {
      if (text.compare(pos, std::strlen(opener), opener) != 0) return false;
      size_t close = text.find(closer, pos + std::strlen(opener));
      pos = close == std::string::npos ? std::string::npos : close + std::strlen(closer);
      return true;
    };
    if (skipPast("<!--", "-->") || skipPast("<![CDATA[", "]]>") || skipPast("<?", "?>") || skipPast("<!", ">")) {
      if (pos == std::string::npos) return false;
      continue;
    }
    tag = Tag();
    tag.start = pos;
    size_t at = pos + 1;
    if (at < text.size() && text[at] == '/') {
      tag.isEnd = true;
      ++at;
    }
    size_t nameStart = at;
    while (at < text.size() && !isSpace(text[at]) && text[at] != '>' && text[at] != '/') ++at;
    tag.localName = localNameOf(text.substr(nameStart, at - nameStart));
    tag.nameEnd = at;
    while (true) {
      while (at < text.size() && isSpace(text[at])) ++at;
      if (at >= text.size()) return false;
      if (text[at] == '>' || text[at] == '/') break;
      Attribute attribute;
      size_t attributeStart = at;
      while (at < text.size() && !isSpace(text[at]) && text[at] != '=' && text[at] != '>' && text[at] != '/') ++at;
      attribute.name = text.substr(attributeStart, at - attributeStart);
      while (at < text.size() && isSpace(text[at])) ++at;
      if (at >= text.size() || text[at] != '=') continue;  // a name without a value: not XML, skipped
      ++at;
      while (at < text.size() && isSpace(text[at])) ++at;
      if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return false;
      size_t close = text.find(text[at], at + 1);
      if (close == std::string::npos) return false;
      attribute.valueStart = at + 1;
      attribute.valueEnd = close;
      attribute.end = close + 1;
      at = close + 1;
      tag.attributes.push_back(attribute);
    }
    size_t close = text.find('>', at);
    if (close == std::string::npos) return false;
    pos = close + 1;
    return true;
  }
  return false;
}

// The manifest's text for scanning: UTF-8 as it is; UTF-16 (with its byte
// order mark) with every unit beyond ASCII as '?', which no name or allowed
// value holds.
std::string scanText(const std::vector<uint8_t>& manifest) {
  bool little = manifest.size() >= 2 && manifest[0] == 0xFF && manifest[1] == 0xFE;
  bool big = manifest.size() >= 2 && manifest[0] == 0xFE && manifest[1] == 0xFF;
  if (!little && !big) return std::string(manifest.begin(), manifest.end());
  std::string text;
  for (size_t i = 2; i + 1 < manifest.size(); i += 2) {
    unsigned unit = little ? manifest[i] | manifest[i + 1] << 8 : manifest[i] << 8 | manifest[i + 1];
    text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  return text;
}

bool findElement(const std::string& text, Tag& found) {
  size_t pos = 0;
  Tag tag;
  while (nextTag(text, pos, tag)) {
    if (!tag.isEnd && tag.localName == kElement) {
      found = tag;
      return true;
    }
  }
  return false;
}

const Attribute* attributeOf(const Tag& tag, const char* name) {
  for (const Attribute& attribute : tag.attributes) {
    if (attribute.name == name) return &attribute;
  }
  return nullptr;
}

std::string trustInfo(const ExecutionLevel& level) {
  return "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security><requestedPrivileges>"
         "<requestedExecutionLevel level=\"" + level.level + "\" uiAccess=\"" + level.uiAccess +
         "\"/></requestedPrivileges></security></trustInfo>";
}

}  // namespace

const std::vector<std::string>& executionLevels() {
  static const std::vector<std::string> levels = {"asInvoker", "highestAvailable", "requireAdministrator"};
  return levels;
}

bool readExecutionLevel(const std::vector<uint8_t>& manifest, ExecutionLevel& level, std::string& problem) {
  problem.clear();
  std::string text = scanText(manifest);
  Tag tag;
  if (!findElement(text, tag)) return false;
  const Attribute* levelAttribute = attributeOf(tag, "level");
  const Attribute* uiAccess = attributeOf(tag, "uiAccess");
  std::string levelValue = levelAttribute ? text.substr(levelAttribute->valueStart,
                                                        levelAttribute->valueEnd - levelAttribute->valueStart)
                                          : "";
  std::string uiAccessValue = uiAccess ? text.substr(uiAccess->valueStart, uiAccess->valueEnd - uiAccess->valueStart)
                                       : "false";
  const std::vector<std::string>& levels = executionLevels();
  if (std::find(levels.begin(), levels.end(), levelValue) == levels.end()) {
    problem = "its manifest's execution level is not asInvoker, highestAvailable or requireAdministrator";
    return false;
  }
  if (uiAccessValue != "true" && uiAccessValue != "false") {
    problem = "its manifest's uiAccess is neither true nor false";
    return false;
  }
  level.level = levelValue;
  level.uiAccess = uiAccessValue;
  return true;
}

std::vector<uint8_t> withExecutionLevel(const std::vector<uint8_t>& manifest, const ExecutionLevel& level,
                                        const std::string& label) {
  if (manifest.empty()) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n  " +
        trustInfo(level) + "\n</assembly>\n";
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  if (manifest.size() >= 2 && ((manifest[0] == 0xFF && manifest[1] == 0xFE) || (manifest[0] == 0xFE && manifest[1] == 0xFF))) {
    throw ProducerError(label + ": its manifest is UTF-16; only a UTF-8 manifest can take an execution level");
  }
  std::string text(manifest.begin(), manifest.end());
  Tag tag;
  if (findElement(text, tag)) {
    // Replacements from the end backwards, so that earlier offsets hold.
    struct Edit {
      size_t start, end;
      std::string with;
    };
    std::vector<Edit> edits;
    const Attribute* levelAttribute = attributeOf(tag, "level");
    const Attribute* uiAccess = attributeOf(tag, "uiAccess");
    if (levelAttribute) edits.push_back({levelAttribute->valueStart, levelAttribute->valueEnd, level.level});
    else edits.push_back({tag.nameEnd, tag.nameEnd, " level=\"" + level.level + "\""});
    if (uiAccess) {
      edits.push_back({uiAccess->valueStart, uiAccess->valueEnd, level.uiAccess});
    } else {
      size_t after = levelAttribute ? levelAttribute->end : tag.nameEnd;
      edits.push_back({after, after, " uiAccess=\"" + level.uiAccess + "\""});
    }
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start > b.start; });
    for (const Edit& edit : edits) text.replace(edit.start, edit.end - edit.start, edit.with);
  } else {
    size_t pos = 0, assemblyEnd = std::string::npos;
    Tag each;
    while (nextTag(text, pos, each)) {
      if (each.isEnd && each.localName == "assembly") assemblyEnd = each.start;
    }
    if (assemblyEnd == std::string::npos) {
      throw ProducerError(label + ": its manifest has no assembly element to hold an execution level");
    }
    text.insert(assemblyEnd, "  " + trustInfo(level) + "\n");
  }
  return std::vector<uint8_t>(text.begin(), text.end());
}
