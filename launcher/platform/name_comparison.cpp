#include "launcher/platform/name_comparison.h"

#include <windows.h>

bool platformSameNameIgnoringCase(const wchar_t* a, const wchar_t* b) {
  return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}
