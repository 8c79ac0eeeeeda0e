// Heap copies of wide texts.
#pragma once

#include <wchar.h>

// _wcsdup(text): a heap copy of the NUL-terminated `text`, or null when it
// cannot be allocated. Never freed by the launcher.
wchar_t* platformDuplicateText(const wchar_t* text);
