// Upper-casing one UTF-16 unit as the host's own tables do it: Windows'
// invariant locale there, the C library's UTF-8 locale on Linux.
#pragma once

// `unit` upper-cased; ASCII by rule, a surrogate unchanged.
char16_t upperCaseUnit(char16_t unit);
