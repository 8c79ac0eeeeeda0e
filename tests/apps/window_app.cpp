// A GUI program to pack in tests that shows a window: a plain visible
// top-level window titled "window app", white, kept for the number of
// milliseconds after the program's name (3000 without one), then the
// program ends with status 0. A splash window that waits for the child's
// first window closes when this one shows.
//
// With WINDOW_APP_REPORT=PATH in its environment it first writes there the
// names of the modules loaded in its parent (KESTAV_ONEFILE_PARENT, the
// launcher), one a line in lower case: what the launcher loaded. With
// WINDOW_APP_HIDDEN=1 the window is never shown (a program that runs
// without a visible window), and with WINDOW_APP_END_MARK=PATH an empty
// file is made at PATH just before the program ends.
#include <windows.h>
#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static void reportParentModules() {
  const wchar_t* report = _wgetenv(L"WINDOW_APP_REPORT");
  const wchar_t* parent = _wgetenv(L"KESTAV_ONEFILE_PARENT");
  if (report == nullptr || parent == nullptr) return;
  FILE* out = _wfopen(report, L"w");
  if (out == nullptr) return;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, wcstoul(parent, nullptr, 10));
  MODULEENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  if (snapshot != INVALID_HANDLE_VALUE) {
    for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry)) {
      fwprintf(out, L"%ls\n", _wcslwr(entry.szModule));
    }
    CloseHandle(snapshot);
  }
  fclose(out);
}

static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER || message == WM_CLOSE) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, wchar_t* arguments, int) {
  reportParentModules();
  wchar_t* end = nullptr;
  unsigned long keep = wcstoul(arguments, &end, 0);
  if (end == arguments) keep = 3000;
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = windowProcedure;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = L"WindowApp";
  RegisterClassExW(&windowClass);
  HWND window = CreateWindowExW(0, L"WindowApp", L"window app", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150, nullptr,
                                nullptr, instance, nullptr);
  const wchar_t* hidden = _wgetenv(L"WINDOW_APP_HIDDEN");
  if (hidden == nullptr || wcscmp(hidden, L"1") != 0) {
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
  }
  SetTimer(window, 1, static_cast<UINT>(keep), nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  if (const wchar_t* mark = _wgetenv(L"WINDOW_APP_END_MARK")) {
    if (FILE* out = _wfopen(mark, L"w")) fclose(out);
  }
  return 0;
}
