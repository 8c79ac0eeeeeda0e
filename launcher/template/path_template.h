// Path template expansion: a UTF-16 text whose variables stand between braces
// ("{TEMP}\onefile_{PID}_{TIME}") turned into a path.
//
// Variables, matched without regard to letter case: TEMP, PROGRAM,
// PROGRAM_BASE, PID, HOME, CACHE_DIR, COMPANY, PRODUCT, VERSION, TIME, and
// LOCAL_APPDATA (the cached mode's root: the profile directory and
// "\AppData\Local", found without the shell). After TEMP, HOME, CACHE_DIR
// and LOCAL_APPDATA every backslash at the end of the output is removed. There is no escape for a brace; a '}' outside a variable is an
// ordinary unit of the text.
#pragma once

#include <stdint.h>
#include <wchar.h>

// Expands `templateText` into `buffer`, which holds `capacity` units (at
// least 1), terminator included. Returns true with the whole expansion,
// terminated, in `buffer`. Returns false, with what was written before the
// failure still terminated in `buffer`, for a variable name that is none of
// the eleven (the empty name included), a variable name of 1024 units or more, a
// folder that cannot be found (HOME, CACHE_DIR, LOCAL_APPDATA), and a literal unit
// that does not fit with its terminator. A unit of a variable's value that
// does not fit ends the process through abort(). A variable still open at
// the end of the template is dropped. Reports nothing itself: callers answer
// false with fatalExpansionError, quoting the template.
bool expandPathTemplate(wchar_t* buffer, const wchar_t* templateText, uint32_t capacity);
