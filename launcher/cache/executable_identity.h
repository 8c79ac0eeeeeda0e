// The path by which the cache records tell this application: the final
// path of the running executable.
#pragma once

#include <wchar.h>

// The final path of ownModulePath (set by setChildEnvironment before the
// first call), without the system's "\\?\" prefix: symbolic links, mapped
// drives and substituted letters resolved and the letter case the file
// system keeps, so that one executable reached by two spellings of its path
// is one application. ownModulePath itself where the system cannot tell the
// final path. Found once, on the first call.
const wchar_t* recordedExecutablePath();
