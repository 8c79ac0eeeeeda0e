// launcher/platform/environment.h: recorded only ("NAME=VALUE" as the text).
#include "launcher/platform/environment.h"
#include "tests/fakes/fake_calls.h"

void platformSetEnvironmentVariable(const wchar_t* name, const wchar_t* value) {
  fakeCalls().record("platformSetEnvironmentVariable", 0, 0,
                     std::wstring(name) + L"=" + std::wstring(value));
}
