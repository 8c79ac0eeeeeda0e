// bench_relay.exe: the floor of any launch that starts its application as a
// second process. It does nothing but start the program that
// KESTAV_BENCH_RELAY_CHILD names with its own command line (handles
// inherited, like the launcher), wait for it and end with its exit code. It
// has no runtime library start-up and imports only KERNEL32, so its own
// process start is as cheap as a process start gets. Exit code 2 when the
// variable is unset, 3 when the child cannot be started.
#include <windows.h>

// Static, not on the stack: no runtime, so no stack probe for a large frame.
static wchar_t childPath[2048];

extern "C" void __stdcall benchRelayEntry() {
  DWORD length = GetEnvironmentVariableW(L"KESTAV_BENCH_RELAY_CHILD", childPath, 2048);
  if (length == 0 || length >= 2048) ExitProcess(2);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child;
  if (!CreateProcessW(childPath, GetCommandLineW(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &child)) {
    ExitProcess(3);
  }
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  ExitProcess(code);
}
