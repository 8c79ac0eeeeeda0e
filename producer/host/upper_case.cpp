#include "producer/host/upper_case.h"

char16_t upperCaseUnit(char16_t unit) {
  if (unit < 0x80) return unit >= u'a' && unit <= u'z' ? unit - 32 : unit;
  if (unit >= 0xD800 && unit <= 0xDFFF) return unit;
  return hostUpperCaseUnit(unit);
}
