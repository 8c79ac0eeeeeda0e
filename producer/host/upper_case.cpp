#include "producer/host/upper_case.h"

#include <cwctype>

#ifdef _WIN32
#include <windows.h>
#else
#include <locale.h>
#endif

char16_t upperCaseUnit(char16_t unit) {
  if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? unit - 32 : unit;
  if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
#ifdef _WIN32
  wchar_t in = unit, out = unit;
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &in, 1, &out, 1, nullptr, nullptr, 0) == 1) {
    return static_cast<char16_t>(out);
  }
  return unit;
#else
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (utf8 == static_cast<locale_t>(0)) return unit;
  wint_t upper = towupper_l(static_cast<wint_t>(unit), utf8);
  return upper <= 0xFFFF ? static_cast<char16_t>(upper) : unit;
#endif
}
