// box_reader.exe: finds the message box that a program shows, reads it from
// the Windows side and closes it, for tests that run on the Linux side.
//
// usage: box_reader.exe TITLE WAIT_MS
// Waits up to WAIT_MS for a top-level dialog window (class "#32770", as
// MessageBoxW makes it) titled TITLE. Writes "box " and its text, the text
// of its static control (id 0xFFFF), in UTF-8 as hexadecimal, and a line
// break; then presses its OK button. Writes "no-box" when none appeared.
#include <stdio.h>
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: box_reader.exe TITLE WAIT_MS\n");
    return 124;
  }
  ULONGLONG deadline = GetTickCount64() + _wtoi(argv[2]);
  for (;;) {
    HWND box = FindWindowW(L"#32770", argv[1]);
    if (box != nullptr) {
      wchar_t text[8192] = {};
      GetDlgItemTextW(box, 0xFFFF, text, 8192);
      char utf8[32768] = {};
      WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
      std::string hex;
      for (const char* byte = utf8; *byte != '\0'; ++byte) {
        char digits[3];
        snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(*byte));
        hex += digits;
      }
      printf("box %s\n", hex.c_str());
      fflush(stdout);
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      return 0;
    }
    if (GetTickCount64() >= deadline) break;
    Sleep(50);
  }
  printf("no-box\n");
  return 0;
}
