#include "launcher/platform/text_copies.h"

#include <string.h>

wchar_t* platformDuplicateText(const wchar_t* text) { return _wcsdup(text); }
