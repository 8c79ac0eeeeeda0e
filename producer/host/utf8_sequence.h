// Reading UTF-8 one sequence at a time, shared by the text conversions and
// the escaping of printed names.
#pragma once

#include <cstddef>
#include <string>

// The length of the well-formed UTF-8 sequence at `text[i]` (1 to 4) with its
// code point in `value`, or 0 when the bytes there are not one: a bad lead or
// continuation byte, a sequence cut off by the end, an overlong form, a
// surrogate or a value past U+10FFFF.
size_t utf8SequenceAt(const std::string& text, size_t i, char32_t& value);
