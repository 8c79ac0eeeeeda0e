// launcher/platform/module_path.h: writes the text of fakeModulePath() (and a
// terminator only when it fits, as GetModuleFileNameW does on truncation).
#include <string>

#include "launcher/platform/module_path.h"
#include "tests/fakes/fake_calls.h"

std::wstring& fakeModulePath() {
  static std::wstring path = L"C:\\apps\\my launcher.exe";
  return path;
}

void platformOwnModulePath(wchar_t* buffer, uint32_t capacity) {
  fakeCalls().record("platformOwnModulePath", 0, capacity);
  const std::wstring& path = fakeModulePath();
  size_t count = path.size() < capacity ? path.size() : capacity;
  path.copy(buffer, count);
  if (count < capacity) buffer[count] = L'\0';
}
