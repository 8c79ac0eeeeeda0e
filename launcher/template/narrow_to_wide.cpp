#include "launcher/template/narrow_to_wide.h"

#include <stdlib.h>

void appendNarrowAsWide(wchar_t* destination, uint32_t capacity, const char* text) {
  for (const char* next = text; *next != '\0'; ++next) {
    const char single[2] = {*next, '\0'};
    wchar_t converted[2];
    if (mbstowcs(converted, single, 2) != 1) abort();
    size_t length = wcslen(destination);
    if (length + 2 > capacity) abort();
    destination[length] = converted[0];
    destination[length + 1] = L'\0';
  }
}
