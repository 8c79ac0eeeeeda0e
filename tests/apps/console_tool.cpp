// A console program to pack in tests: prints its arguments to standard
// output and ends with the number given as its first argument (0 without
// one). "--wait" prints the directory it runs from, claims every console
// control event, prints it, and waits until someone ends the program.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static BOOL WINAPI onEvent(DWORD type) {
  printf("console tool: event %lu\n", type);
  fflush(stdout);
  return TRUE;
}

int wmain(int argc, wchar_t** argv) {
  printf("console tool:");
  for (int i = 1; i < argc; ++i) printf(" %ls", argv[i]);
  printf("\n");
  fflush(stdout);
  if (argc > 1 && wcscmp(argv[1], L"--wait") == 0) {
    SetConsoleCtrlHandler(onEvent, TRUE);
    wchar_t path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    while (length > 0 && path[length - 1] != L'\\') --length;
    path[length > 0 ? length - 1 : 0] = L'\0';
    printf("console tool: waiting in %ls\n", path);
    fflush(stdout);
    Sleep(INFINITE);
  }
  return argc > 1 ? static_cast<int>(wcstoul(argv[1], nullptr, 0)) : 0;
}
