#include "launcher/platform/environment.h"

#include <windows.h>

void platformSetEnvironmentVariable(const wchar_t* name, const wchar_t* value) {
  SetEnvironmentVariableW(name, value);
}
