// The Unicode GUI entry point. The start-up code of the runtime library has
// built the wide argument vector before it calls wWinMain, and it passes the
// result to exit(), so all 32 bits of the returned status become the exit code.
//
// Declared with plain types, so that only platform/ needs <windows.h>:
// HINSTANCE is a pointer and WINAPI the one x86-64 calling convention.
#include "launcher/launch_sequence.h"
#include "launcher/platform/dll_search.h"

extern "C" int wWinMain(void* instance, void* previousInstance, wchar_t* commandTail,
                        int showCommand) {
  // First of all, before the shell is called for the first time: the DLLs
  // that the shell loads on demand come from the system folder, not from
  // the folder the executable was downloaded to, where anyone could have
  // put a DLL of the same name. The child's own DLL search is its own.
  platformLoadDllsFromSystemFolderOnly();
  // None of the four is used: the payload is found through the null module
  // handle, the child gets the whole command line from GetCommandLineW, and
  // no window is shown.
  (void)instance;
  (void)previousInstance;
  (void)commandTail;
  (void)showCommand;
  return static_cast<int>(runLaunchSequence());
}
