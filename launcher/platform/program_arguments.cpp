#include "launcher/platform/program_arguments.h"

#include <stdlib.h>

const wchar_t* platformProgramName() {
  // __wargv is filled by the wide (-municode) start-up code before wWinMain.
  if (__wargv == nullptr || __wargv[0] == nullptr) return L"";
  return __wargv[0];
}
