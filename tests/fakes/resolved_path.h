// A path as Win32 resolves it before it opens anything, for the in-memory
// trees of the fakes and the fuzz stand-ins: '/' read as '\', empty and "."
// components dropped, ".." taking the component before it away (never the
// drive). Text is std::wstring on Windows and std::u16string in the native
// fuzz build, whose wchar_t is 16 bits but whose library assumes 32.
#pragma once

#include <vector>

template <typename Text>
Text resolvedPath(const Text& path) {
  using Unit = typename Text::value_type;
  std::vector<Text> parts;
  Text part;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == Unit('\\') || path[i] == Unit('/')) {
      bool dot = part.size() == 1 && part[0] == Unit('.');
      bool dotDot = part.size() == 2 && part[0] == Unit('.') && part[1] == Unit('.');
      if (dotDot) {
        if (parts.size() > 1) parts.pop_back();
      } else if (!part.empty() && !dot) {
        parts.push_back(part);
      }
      part.clear();
    } else {
      part += path[i];
    }
  }
  Text joined;
  for (const Text& each : parts) {
    if (!joined.empty()) joined += Unit('\\');
    joined += each;
  }
  return joined;
}
