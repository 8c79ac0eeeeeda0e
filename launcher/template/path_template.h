// Path template expansion: a UTF-16 text whose variables stand between braces
// ("{TEMP}\onefile_{PID}_{TIME}") turned into a path.
//
// Variables, matched without regard to letter case: TEMP, PROGRAM,
// PROGRAM_BASE, PID, HOME, CACHE_DIR, COMPANY, PRODUCT, VERSION, TIME. After
// TEMP, HOME and CACHE_DIR every backslash at the end of the output is
// removed. There is no escape for a brace; a '}' outside a variable is an
// ordinary unit of the text.
#pragma once

#include <stdint.h>
#include <wchar.h>

// Expands `templateText` into `buffer`, which holds `capacity` units (at
// least 1), terminator included. Returns true with the whole expansion,
// terminated, in `buffer`. Returns false, with what was written before the
// failure still terminated in `buffer`, for a variable name that is none of
// the ten (the empty name included), a variable name of 1024 units or more, a
// shell folder that cannot be found (HOME, CACHE_DIR), and a literal unit
// that does not fit with its terminator. A unit of a variable's value that
// does not fit ends the process through abort(). A variable still open at
// the end of the template is dropped. Reports nothing itself: callers answer
// false with fatalExpansionError, quoting the template.
bool expandPathTemplate(wchar_t* buffer, const wchar_t* templateText, uint32_t capacity);
