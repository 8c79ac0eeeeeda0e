// Upper-casing on Windows: the invariant locale's tables.
#include "producer/host/upper_case.h"

#include <windows.h>

char16_t hostUpperCaseUnit(char16_t unit) {
  wchar_t in = unit, out = unit;
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &in, 1, &out, 1, nullptr, nullptr, 0) == 1) {
    return static_cast<char16_t>(out);
  }
  return unit;
}
