#include "launcher/platform/splash_window.h"

#include <windows.h>

#include "launcher/platform/system_library.h"

enum : uint32_t {
  kSplashPollMilliseconds = 30,  // how often the window looks at the launch
  kSplashBarHeight = 8,          // pixels, over the picture's bottom rows
  kSplashBarBackground = 0x00303030,
  kSplashBarColour = 0x00D77800,  // COLORREF: blue-ish
  kSplashStackBytes = 64 * 1024,
};

// The user32 and gdi32 functions the window uses, looked up on its thread.
struct SplashFunctions {
  ATOM(WINAPI* registerClass)(const WNDCLASSEXW*);
  HWND(WINAPI* createWindow)(DWORD, LPCWSTR, LPCWSTR, DWORD, int, int, int, int, HWND, HMENU, HINSTANCE, LPVOID);
  BOOL(WINAPI* showWindow)(HWND, int);
  int(WINAPI* systemMetrics)(int);
  UINT_PTR(WINAPI* setTimer)(HWND, UINT_PTR, UINT, TIMERPROC);
  BOOL(WINAPI* getMessage)(LPMSG, HWND, UINT, UINT);
  LRESULT(WINAPI* dispatchMessage)(const MSG*);
  LRESULT(WINAPI* defaultProcedure)(HWND, UINT, WPARAM, LPARAM);
  HDC(WINAPI* beginPaint)(HWND, LPPAINTSTRUCT);
  BOOL(WINAPI* endPaint)(HWND, const PAINTSTRUCT*);
  BOOL(WINAPI* invalidateRect)(HWND, const RECT*, BOOL);
  BOOL(WINAPI* destroyWindow)(HWND);
  void(WINAPI* postQuitMessage)(int);
  BOOL(WINAPI* enumWindows)(WNDENUMPROC, LPARAM);
  DWORD(WINAPI* windowProcessId)(HWND, LPDWORD);
  BOOL(WINAPI* isWindowVisible)(HWND);
  int(WINAPI* fillRect)(HDC, const RECT*, HBRUSH);
  int(WINAPI* setDibits)(HDC, int, int, DWORD, DWORD, int, int, UINT, UINT, const void*, const BITMAPINFO*, UINT);
  HBRUSH(WINAPI* solidBrush)(COLORREF);
};

// The window thread's own state: written before the thread starts, then
// only by it.
static struct {
  const PlatformSplashPicture* picture;
  PlatformSplashProgress* progress;
  uint32_t delayMilliseconds;
  uint32_t longestAfterStartMilliseconds;
  SplashFunctions calls;
  HBRUSH barBackground;
  HBRUSH bar;
  ULONGLONG childSeenAt;  // GetTickCount64 when the child was first seen running, 0 before
} splash;

template <typename Function>
static bool lookUp(Function& function, PlatformSystemLibrary library, const char* name) {
  function = reinterpret_cast<Function>(platformSystemFunction(library, name));
  return function != nullptr;
}

static bool lookUpFunctions(SplashFunctions& f) {
  const PlatformSystemLibrary user = kPlatformLibraryUser32, gdi = kPlatformLibraryGdi32;
  return lookUp(f.registerClass, user, "RegisterClassExW") && lookUp(f.createWindow, user, "CreateWindowExW") &&
         lookUp(f.showWindow, user, "ShowWindow") && lookUp(f.systemMetrics, user, "GetSystemMetrics") &&
         lookUp(f.setTimer, user, "SetTimer") && lookUp(f.getMessage, user, "GetMessageW") &&
         lookUp(f.dispatchMessage, user, "DispatchMessageW") && lookUp(f.defaultProcedure, user, "DefWindowProcW") &&
         lookUp(f.beginPaint, user, "BeginPaint") && lookUp(f.endPaint, user, "EndPaint") &&
         lookUp(f.invalidateRect, user, "InvalidateRect") && lookUp(f.destroyWindow, user, "DestroyWindow") &&
         lookUp(f.postQuitMessage, user, "PostQuitMessage") && lookUp(f.enumWindows, user, "EnumWindows") &&
         lookUp(f.windowProcessId, user, "GetWindowThreadProcessId") &&
         lookUp(f.isWindowVisible, user, "IsWindowVisible") && lookUp(f.fillRect, user, "FillRect") &&
         lookUp(f.setDibits, gdi, "SetDIBitsToDevice") && lookUp(f.solidBrush, gdi, "CreateSolidBrush");
}

// Milliseconds since this process was created.
static uint64_t millisecondsSinceCreation() {
  FILETIME creation, exitTime, kernel, user, now;
  if (!GetProcessTimes(GetCurrentProcess(), &creation, &exitTime, &kernel, &user)) return 0;
  GetSystemTimeAsFileTime(&now);
  uint64_t created = (static_cast<uint64_t>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
  uint64_t current = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  return current > created ? (current - created) / 10000 : 0;
}

static uint32_t childProcessId() { return __atomic_load_n(&splash.progress->childProcessId, __ATOMIC_ACQUIRE); }
static bool childEnded() { return __atomic_load_n(&splash.progress->childEnded, __ATOMIC_ACQUIRE) != 0; }

static BOOL CALLBACK findVisibleChildWindow(HWND window, LPARAM found) {
  DWORD owner = 0;
  splash.calls.windowProcessId(window, &owner);
  if (owner != childProcessId() || !splash.calls.isWindowVisible(window)) return TRUE;
  *reinterpret_cast<bool*>(found) = true;
  return FALSE;
}

// Whether the window has served its time: the child has ended, shows a
// window of its own, or has run for the longest time the window stays.
static bool splashDone() {
  if (childEnded()) return true;
  if (childProcessId() == 0) return false;
  ULONGLONG now = GetTickCount64();
  if (splash.childSeenAt == 0) splash.childSeenAt = now;
  if (now - splash.childSeenAt >= splash.longestAfterStartMilliseconds) return true;
  bool found = false;
  splash.calls.enumWindows(findVisibleChildWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

static RECT barRectangle() {
  const PlatformSplashPicture& picture = *splash.picture;
  int height = static_cast<int>(picture.height < kSplashBarHeight ? picture.height : uint32_t{kSplashBarHeight});
  RECT bar = {0, static_cast<LONG>(picture.height) - height, static_cast<LONG>(picture.width),
              static_cast<LONG>(picture.height)};
  return bar;
}

static void paint(HWND window) {
  const PlatformSplashPicture& picture = *splash.picture;
  PAINTSTRUCT paintStruct;
  HDC dc = splash.calls.beginPaint(window, &paintStruct);
  if (dc == nullptr) return;
  BITMAPINFO info;
  ZeroMemory(&info, sizeof info);
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = static_cast<LONG>(picture.width);
  info.bmiHeader.biHeight = -static_cast<LONG>(picture.height);  // rows from the top
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  splash.calls.setDibits(dc, 0, 0, picture.width, picture.height, 0, 0, 0, picture.height, picture.pixels, &info,
                         DIB_RGB_COLORS);
  RECT bar = barRectangle();
  splash.calls.fillRect(dc, &bar, splash.barBackground);
  uint64_t total = splash.progress->totalBytes;
  uint64_t done = __atomic_load_n(&splash.progress->installedBytes, __ATOMIC_RELAXED);
  if (total != 0 && done > total) done = total;
  uint64_t width = total == 0 ? picture.width : picture.width * done / total;
  bar.right = static_cast<LONG>(width);
  if (bar.right > 0) splash.calls.fillRect(dc, &bar, splash.bar);
  splash.calls.endPaint(window, &paintStruct);
}

static LRESULT CALLBACK splashProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER: {
      if (splashDone()) {
        splash.calls.destroyWindow(window);
        return 0;
      }
      RECT bar = barRectangle();
      splash.calls.invalidateRect(window, &bar, FALSE);
      return 0;
    }
    case WM_PAINT:
      paint(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the picture covers the whole window
    case WM_DESTROY:
      splash.calls.postQuitMessage(0);
      return 0;
    default:
      return splash.calls.defaultProcedure(window, message, wParam, lParam);
  }
}

static const wchar_t kSplashClass[] = L"KestavOnefileSplash";

static HWND createSplashWindow() {
  SplashFunctions& f = splash.calls;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass;
  ZeroMemory(&windowClass, sizeof windowClass);
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = splashProcedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kSplashClass;
  if (f.registerClass(&windowClass) == 0) return nullptr;
  int width = static_cast<int>(splash.picture->width), height = static_cast<int>(splash.picture->height);
  int left = (f.systemMetrics(SM_CXSCREEN) - width) / 2, top = (f.systemMetrics(SM_CYSCREEN) - height) / 2;
  // A tool window: no button on the task bar for a window that is gone
  // within seconds; not activated, so that the child's window gets the focus.
  return f.createWindow(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kSplashClass, L"kestav-onefile splash", WS_POPUP,
                        left, top, width, height, nullptr, nullptr, instance, nullptr);
}

static DWORD WINAPI runSplash(void*) {
  // The delay, in short sleeps, so that a child started meanwhile ends the
  // thread before anything is loaded.
  for (;;) {
    if (childProcessId() != 0 || childEnded()) return 0;
    uint64_t elapsed = millisecondsSinceCreation();
    if (elapsed >= splash.delayMilliseconds) break;
    uint64_t left = splash.delayMilliseconds - elapsed;
    Sleep(static_cast<DWORD>(left < kSplashPollMilliseconds ? left : uint64_t{kSplashPollMilliseconds}));
  }
  if (!lookUpFunctions(splash.calls)) return 0;
  splash.barBackground = splash.calls.solidBrush(kSplashBarBackground);
  splash.bar = splash.calls.solidBrush(kSplashBarColour);
  HWND window = createSplashWindow();
  if (window == nullptr) return 0;
  splash.calls.showWindow(window, SW_SHOWNOACTIVATE);
  splash.calls.setTimer(window, 1, kSplashPollMilliseconds, nullptr);
  MSG message;
  while (splash.calls.getMessage(&message, nullptr, 0, 0) > 0) splash.calls.dispatchMessage(&message);
  return 0;
}

bool platformStartSplash(const PlatformSplashPicture* picture, PlatformSplashProgress* progress,
                         uint32_t delayMilliseconds, uint32_t longestAfterStartMilliseconds) {
  splash.picture = picture;
  splash.progress = progress;
  splash.delayMilliseconds = delayMilliseconds;
  splash.longestAfterStartMilliseconds = longestAfterStartMilliseconds;
  HANDLE thread =
      CreateThread(nullptr, kSplashStackBytes, runSplash, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return false;
  CloseHandle(thread);
  return true;
}
