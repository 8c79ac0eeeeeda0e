// Appending to bounded UTF-16 buffers.
#pragma once

#include <stdint.h>
#include <wchar.h>

// Appends `text` to the terminated string in `destination`, whose buffer
// holds `capacity` units, terminator included. A text that does not fit ends
// the process through abort(), like every other text that overflows.
void appendBoundedText(wchar_t* destination, uint32_t capacity, const wchar_t* text);
