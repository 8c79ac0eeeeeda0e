#include "producer/host/printable_text.h"

#include <cstdio>

#include "producer/host/utf8_sequence.h"

// The controls that reorder the text around them, so that a name holding
// one can read as another: embeddings and overrides (U+202A..U+202E),
// isolates (U+2066..U+2069), the marks U+200E, U+200F and U+061C.
static bool isBidirectionalControl(char32_t value) {
  return (value >= 0x202A && value <= 0x202E) || (value >= 0x2066 && value <= 0x2069) || value == 0x200E ||
         value == 0x200F || value == 0x061C;
}

std::string printableText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  char escape[16];
  for (size_t i = 0; i < text.size();) {
    char32_t value = 0;
    size_t length = utf8SequenceAt(text, i, value);
    if (length == 0 || value < 0x20 || value == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[i]));
      out += escape;
      ++i;
    } else if ((value >= 0x80 && value <= 0x9F) || isBidirectionalControl(value)) {
      std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(value));
      out += escape;
      i += length;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}
