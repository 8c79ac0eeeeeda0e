// Upper-casing on Linux: the C library's tables of its UTF-8 locale.
#include "producer/host/upper_case.h"

#include <locale.h>

#include <cwctype>

char16_t hostUpperCaseUnit(char16_t unit) {
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8 == static_cast<locale_t>(0)) return unit;
  wint_t upper = towupper_l(static_cast<wint_t>(unit), utf8);
  return upper <= 0xFFFF ? static_cast<char16_t>(upper) : unit;
}
