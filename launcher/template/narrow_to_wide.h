// Widening narrow texts into bounded UTF-16 buffers.
#pragma once

#include <stdint.h>
#include <wchar.h>

// Appends `text`, a NUL-terminated narrow text, to the terminated UTF-16
// string in `destination`, whose buffer holds `capacity` units, terminator
// included. Each byte is converted on its own with mbstowcs in the runtime's
// current locale. Ends the process through abort() when a byte does not
// convert to exactly one unit, or when a unit and the terminator after it no
// longer fit.
void appendNarrowAsWide(wchar_t* destination, uint32_t capacity, const char* text);
