#include "producer/payload/name_check.h"

#include <cstdio>

#include "producer/host/printable_text.h"
#include "producer/host/upper_case.h"
#include "producer/payload/text_encoding.h"

// Whether `component` is a device name of the format's table
// (format/payload_format.h), in any ASCII letter case, alone or followed by
// spaces or an extension (nul.txt, "COM1 .log"); COM and LPT count with a
// digit of `deviceDigits`.
static bool isDeviceName(const std::u16string& component, const std::u16string& deviceDigits) {
  std::u16string base = component.substr(0, component.find(u'.'));
  while (!base.empty() && base.back() == u' ') base.pop_back();
  std::u16string upper;
  for (char16_t unit : base) upper.push_back(unit >= u'a' && unit <= u'z' ? unit - 32 : unit);
  for (const char16_t* name : kPayloadDeviceNames) {
    if (upper == name) return true;
  }
  if (upper.size() == 4 && (upper.compare(0, 3, u"COM") == 0 || upper.compare(0, 3, u"LPT") == 0)) {
    return deviceDigits.find(upper[3]) != std::u16string::npos;
  }
  return false;
}

// The device names that Windows reserves in every directory: the launcher's
// and COM0/LPT0.
static bool isReservedDeviceName(const std::u16string& component) {
  return isDeviceName(component, std::u16string(kPayloadDeviceDigits) + kPackerOnlyDeviceDigits);
}

std::string launcherNameProblem(const std::u16string& name) {
  if (name.size() > kMaxNameUnits) {
    return "is longer than " + std::to_string(kMaxNameUnits) + " UTF-16 units";
  }
  if (name.find(u':') != std::u16string::npos) return "contains the character ':'";
  size_t start = 0;
  while (true) {
    size_t separator = name.find_first_of(u"\\/", start);
    std::u16string component = name.substr(start, separator == std::u16string::npos ? separator : separator - start);
    if (component == u"..") return "has a component '..'";
    if (isDeviceName(component, kPayloadDeviceDigits)) {
      return "has the component '" + displayName(component) + "', a device name that Windows reserves";
    }
    if (separator == std::u16string::npos) return "";
    start = separator + 1;
  }
}

static std::string unitText(char16_t unit) {
  char text[32];
  if (unit < 0x20) std::snprintf(text, sizeof text, "the control character 0x%02X", unsigned(unit));
  else std::snprintf(text, sizeof text, "the character '%c'", static_cast<char>(unit));
  return text;
}

std::string componentProblem(const std::u16string& component) {
  if (component.empty()) return "has an empty path component";
  if (component == u"." || component == u"..") {
    return "has a component '" + displayName(component) + "'";
  }
  for (char16_t unit : component) {
    if (unit < 0x20) return "contains " + unitText(unit) + ", which Windows does not allow";
    if (unit == u'\\') {
      return "contains a backslash, which would become a directory separator on Windows";
    }
    switch (unit) {
      case u'<': case u'>': case u':': case u'"': case u'|': case u'?': case u'*': case u'/':
        return "contains " + unitText(unit) + ", which Windows does not allow in file names";
      default:
        break;
    }
  }
  if (component.size() > kMaxComponentUnits) {
    return "has a component of " + std::to_string(component.size()) +
           " UTF-16 units; Windows file names hold at most " + std::to_string(kMaxComponentUnits);
  }
  if (component.back() == u'.' || component.back() == u' ') {
    return "has a component ending in a dot or a space, which Windows removes";
  }
  if (isReservedDeviceName(component)) {
    return "has the component '" + displayName(component) +
           "', a device name that Windows reserves";
  }
  return "";
}

std::string relativePathProblem(const std::string& utf8Path, bool isMain,
                                std::u16string& entryName) {
  std::u16string wide;
  if (!utf8ToUtf16(utf8Path, wide)) return "is not valid UTF-8";
  entryName.clear();
  size_t start = 0;
  while (true) {
    size_t slash = wide.find(u'/', start);
    std::u16string component = wide.substr(start, slash == std::u16string::npos ? slash : slash - start);
    std::string problem = componentProblem(component);
    if (!problem.empty()) return problem;
    if (!entryName.empty()) entryName.push_back(u'\\');
    entryName += component;
    if (slash == std::u16string::npos) break;
    start = slash + 1;
  }
  if (entryName.size() > kMaxNameUnits) {
    return "is " + std::to_string(entryName.size()) + " UTF-16 units long; the limit is " +
           std::to_string(kMaxNameUnits);
  }
  if (isMain && entryName.size() > kMaxMainNameUnits) {
    return "is " + std::to_string(entryName.size()) +
           " UTF-16 units long; as the main program its full path must fit 1023 units, "
           "which leaves " + std::to_string(kMaxMainNameUnits) +
           " for the name, assuming a temporary directory of " +
           std::to_string(kAssumedTempUnits) + " units plus \"\\onefile_<pid>_<18 digits>\\\"";
  }
  return "";
}

std::u16string caseFoldKey(const std::u16string& name) {
  std::u16string key;
  key.reserve(name.size());
  for (char16_t unit : name) key.push_back(upperCaseUnit(unit));
  return key;
}

std::string displayName(const std::u16string& name) {
  std::string text;
  utf16ToUtf8(name, text);
  return printableText(text);
}
