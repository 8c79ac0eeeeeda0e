// A GUI-subsystem program to pack in tests: writes its command line to the
// standard output handle it was given (when it was given one) and ends with
// the number after the program's name (0 without one). It opens no window.
#include <windows.h>

#include <stdlib.h>
#include <wchar.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t* arguments, int) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out && out != INVALID_HANDLE_VALUE) {
    char text[512];
    int length = WideCharToMultiByte(CP_UTF8, 0, arguments, -1, text, sizeof text - 16, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(out, "gui app: ", 9, &written, nullptr);
    if (length > 1) WriteFile(out, text, static_cast<DWORD>(length - 1), &written, nullptr);
    WriteFile(out, "\n", 1, &written, nullptr);
  }
  return static_cast<int>(wcstoul(arguments, nullptr, 0));
}
