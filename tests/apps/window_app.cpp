// A GUI program to pack in tests that shows a window: a plain visible
// top-level window titled "window app", white, kept for the number of
// milliseconds after the program's name (3000 without one), then the
// program ends with status 0. A splash window that waits for the child's
// first window closes when this one shows.
#include <windows.h>

#include <wchar.h>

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
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  SetTimer(window, 1, static_cast<UINT>(keep), nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
