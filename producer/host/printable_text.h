// Text as the packer prints it. Names come from folders and payloads that may
// come from anywhere; printed as they are, a newline in a name would fake a
// line of output and an escape sequence would reach the terminal.
#pragma once

#include <string>

// `text` with every control character written as a visible escape: bytes
// below 0x20 and 0x7F as "\xHH", the C1 controls U+0080..U+009F and the
// bidirectional controls (U+202A..U+202E, U+2066..U+2069, U+200E, U+200F,
// U+061C, which make a name read as another) as "\u{HHHH}", and bytes that are not part of well-formed UTF-8 as "\xHH".
// Everything else is kept, backslashes included (they separate the parts of
// entry names), so the result is one line with no terminal control in it and
// escaping it again changes nothing.
std::string printableText(const std::string& text);
