#include "launcher/platform/text_copies.h"

#include <string.h>

#include "tests/fakes/platform_fakes.h"

bool fakeDuplicateTextFails = false;

wchar_t* platformDuplicateText(const wchar_t* text) {
  return fakeDuplicateTextFails ? nullptr : _wcsdup(text);
}
