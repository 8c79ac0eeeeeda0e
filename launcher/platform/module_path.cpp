#include "launcher/platform/module_path.h"

#include <windows.h>

void platformOwnModulePath(wchar_t* buffer, uint32_t capacity) {
  GetModuleFileNameW(nullptr, buffer, capacity);
}
