#include "launcher/platform/temp_path.h"

#include <string.h>

#include "tests/fakes/platform_fakes.h"

std::wstring fakeTempPath = L"D:\\Scratch\\";

void platformTempPath(wchar_t* buffer, uint32_t capacity) {
  if (fakeTempPath.size() + 1 > capacity) return;
  memcpy(buffer, fakeTempPath.c_str(), (fakeTempPath.size() + 1) * sizeof(wchar_t));
}
