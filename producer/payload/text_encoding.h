// Conversions between the host's UTF-8 file names and the UTF-16 names that
// the payload carries. Nothing is ever mangled: invalid input is refused.
#pragma once

#include <string>

// Strict UTF-8 to UTF-16: false (and `out` unspecified) for bytes that are
// not well-formed UTF-8, including overlong forms, encoded surrogates and
// values above U+10FFFF.
bool utf8ToUtf16(const std::string& text, std::u16string& out);

// UTF-16 to UTF-8 for display and for extraction. A unit that is not part of
// a valid surrogate pair is written as the escape "\u{XXXX}" and makes the
// result false; `out` is always complete.
bool utf16ToUtf8(const std::u16string& text, std::string& out);
