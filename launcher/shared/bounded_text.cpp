#include "launcher/shared/bounded_text.h"

#include <stdlib.h>
#include <string.h>

void appendBoundedText(wchar_t* destination, uint32_t capacity, const wchar_t* text) {
  size_t length = wcslen(destination);
  size_t added = wcslen(text);
  if (length + added + 1 > capacity) abort();
  memcpy(destination + length, text, (added + 1) * sizeof(wchar_t));
}
