#include "launcher/extraction/entry_names.h"

#include <stddef.h>

#include "format/payload_format.h"

bool isEntryNameSeparator(wchar_t unit) { return unit == L'\\' || unit == L'/'; }

wchar_t upperAscii(wchar_t unit) {
  return unit >= L'a' && unit <= L'z' ? static_cast<wchar_t>(unit - (L'a' - L'A')) : unit;
}

// The format header spells its names in char16_t; every unit of an entry
// name is a 16-bit value read from the payload, so it compares as one.
static bool equalsIgnoringCase(const wchar_t* text, const char16_t* upperName, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (upperName[i] == u'\0' || static_cast<char16_t>(upperAscii(text[i])) != upperName[i]) return false;
  }
  return upperName[length] == u'\0';
}

static bool isDeviceDigit(wchar_t unit) {
  for (const char16_t* digit = kPayloadDeviceDigits; *digit != u'\0'; ++digit) {
    if (static_cast<char16_t>(unit) == *digit) return true;
  }
  return false;
}

// Whether the component [component, end) is a reserved device name of the
// launcher's rule (the format header lists them: CON, NUL, COM1, ...), in
// any letter case, alone or followed by spaces or an extension ("nul.txt",
// "COM1 .log"). The system opens the device for such a path wherever its
// directory is, not a file in that directory.
static bool isDeviceName(const wchar_t* component, const wchar_t* end) {
  const wchar_t* baseEnd = component;
  while (baseEnd < end && *baseEnd != L'.') ++baseEnd;
  while (baseEnd > component && baseEnd[-1] == L' ') --baseEnd;
  size_t length = static_cast<size_t>(baseEnd - component);
  for (const char16_t* name : kPayloadDeviceNames) {
    if (equalsIgnoringCase(component, name, length)) return true;
  }
  if (length != 4) return false;
  bool numbered = equalsIgnoringCase(component, u"COM", 3) || equalsIgnoringCase(component, u"LPT", 3);
  return numbered && isDeviceDigit(component[3]);
}

bool entryNameIsUnsafe(const wchar_t* name) {
  if (wcschr(name, L':') != nullptr) return true;
  const wchar_t* component = name;
  for (;;) {
    const wchar_t* end = component;
    while (*end != L'\0' && !isEntryNameSeparator(*end)) ++end;
    if (end - component == 2 && component[0] == L'.' && component[1] == L'.') return true;
    if (isDeviceName(component, end)) return true;
    if (*end == L'\0') return false;
    component = end + 1;
  }
}
