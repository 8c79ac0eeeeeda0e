// Upper-casing one UTF-16 unit as the host's own tables do it: Windows'
// invariant locale there, the C library's UTF-8 locale on Linux.
#pragma once

// `unit` upper-cased; ASCII by rule, a surrogate unchanged.
char16_t upperCaseUnit(char16_t unit);

// `unit` upper-cased by the host's tables alone, for a unit that is neither
// ASCII nor a surrogate (upper_case_posix.cpp, upper_case_windows.cpp).
char16_t hostUpperCaseUnit(char16_t unit);
