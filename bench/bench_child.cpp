// bench_child.exe: the main program of the bench corpora. It has no runtime
// library start-up at all: its entry point is the first code that runs in
// the process, and it reads QueryPerformanceCounter there, so the stamp marks
// the child's first instruction as closely as a program can. It writes
//   child-start-qpc N
//   child-exit-qpc N
// to the file named by KESTAV_BENCH_STAMP (nothing when the variable is
// unset) and ends with exit code 0. The driver reads the same clock
// (QueryPerformanceCounter is one system-wide counter), so the launcher's
// start, the child's start and exit and the launcher's end are comparable.
#include <windows.h>

static char* appendNumber(char* out, unsigned long long value) {
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

static char* appendText(char* out, const char* text) {
  while (*text != 0) *out++ = *text++;
  return out;
}

// Static, not on the stack: a frame over a page would need the runtime's
// stack probe, and there is no runtime library here.
static wchar_t stampPath[2048];

extern "C" void __stdcall benchChildEntry() {
  LARGE_INTEGER start;
  QueryPerformanceCounter(&start);
  DWORD length = GetEnvironmentVariableW(L"KESTAV_BENCH_STAMP", stampPath, 2048);
  if (length > 0 && length < 2048) {
    char text[128];
    char* end = appendText(text, "child-start-qpc ");
    end = appendNumber(end, static_cast<unsigned long long>(start.QuadPart));
    end = appendText(end, "\nchild-exit-qpc ");
    HANDLE file = CreateFileW(stampPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      LARGE_INTEGER exit;
      QueryPerformanceCounter(&exit);
      end = appendNumber(end, static_cast<unsigned long long>(exit.QuadPart));
      end = appendText(end, "\n");
      DWORD written = 0;
      WriteFile(file, text, static_cast<DWORD>(end - text), &written, nullptr);
      CloseHandle(file);
    }
  }
  ExitProcess(0);
}
