// The msvcrt functions that the launcher calls, for a native build with
// -fshort-wchar (wchar_t is one UTF-16 unit), and the process-ending calls
// turned into the end of one run. See wide_runtime.h.
#include <stdint.h>
#include <wchar.h>

#include <setjmp.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "run_control.h"

static jmp_buf stopRun;
static bool runArmed = false;
static RunRecord* currentRecord = nullptr;

RunRecord runGuarded(void (*body)()) {
  static RunRecord record;
  record = RunRecord{};
  currentRecord = &record;
  int how = setjmp(stopRun);
  if (how == 0) {
    runArmed = true;
    body();
    record.ending = RunEnding::Returned;
  } else {
    record.ending = how == 1 ? RunEnding::Exited : RunEnding::Aborted;
  }
  runArmed = false;
  currentRecord = nullptr;
  return record;
}

std::string utf8FromUnits(const char16_t* units) {
  std::string out;
  for (size_t i = 0; units[i] != 0; ++i) {
    uint32_t code = units[i];
    if (code >= 0xD800 && code <= 0xDBFF && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

// Outside a guarded run nothing may end the process quietly: that would
// hide a fault of the harness itself.
[[noreturn]] static void stopCurrentRun(int how) {
  if (!runArmed) {
    std::fputs("launcher code ended the process outside a guarded run\n", stderr);
    std::abort();
  }
  longjmp(stopRun, how);
}

extern "C" {

size_t kestav_wcslen(const wchar_t* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

int kestav_wcscmp(const wchar_t* left, const wchar_t* right) {
  for (;; ++left, ++right) {
    auto a = static_cast<uint16_t>(*left);
    auto b = static_cast<uint16_t>(*right);
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

// msvcrt's _wcsicmp in the "C" locale folds A-Z only, to lower case.
static uint16_t foldLower(uint16_t unit) {
  return unit >= 'A' && unit <= 'Z' ? static_cast<uint16_t>(unit + ('a' - 'A')) : unit;
}

int kestav_wcsicmp(const wchar_t* left, const wchar_t* right) {
  for (;; ++left, ++right) {
    uint16_t a = foldLower(static_cast<uint16_t>(*left));
    uint16_t b = foldLower(static_cast<uint16_t>(*right));
    if (a != b) return a < b ? -1 : 1;
    if (a == 0) return 0;
  }
}

wchar_t* kestav_wcsdup(const wchar_t* text) {
  size_t bytes = (kestav_wcslen(text) + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(std::malloc(bytes));
  if (copy != nullptr) std::memcpy(copy, text, bytes);
  return copy;
}

const wchar_t* kestav_wcschr(const wchar_t* text, wchar_t unit) {
  for (;; ++text) {
    if (*text == unit) return text;
    if (*text == 0) return nullptr;
  }
}

// The "C" locale of msvcrt: one byte is one unit of the same value.
size_t kestav_mbstowcs(wchar_t* destination, const char* source, size_t capacity) {
  size_t count = 0;
  for (; source[count] != '\0'; ++count) {
    if (count < capacity) destination[count] = static_cast<wchar_t>(static_cast<unsigned char>(source[count]));
  }
  if (count < capacity) destination[count] = 0;
  return count;
}

// The conversions that the launcher's formats use: %s, %ls (a UTF-16
// text), %d, %ld, %lld and %%. Anything else is a fault of the harness.
int kestav_fprintf(FILE* stream, const char* format, ...) {
  std::string out;
  va_list arguments;
  va_start(arguments, format);
  for (const char* next = format; *next != '\0'; ++next) {
    if (*next != '%') {
      out += *next;
      continue;
    }
    ++next;
    if (std::strncmp(next, "ls", 2) == 0) {
      out += utf8FromUnits(reinterpret_cast<const char16_t*>(va_arg(arguments, const wchar_t*)));
      ++next;
    } else if (*next == 's') {
      const char* text = va_arg(arguments, const char*);
      out += text != nullptr ? text : "(null)";
    } else if (*next == 'd') {
      out += std::to_string(va_arg(arguments, int));
    } else if (std::strncmp(next, "ld", 2) == 0) {
      out += std::to_string(va_arg(arguments, long));
      ++next;
    } else if (std::strncmp(next, "lld", 3) == 0) {
      out += std::to_string(va_arg(arguments, long long));
      next += 2;
    } else if (*next == '%') {
      out += '%';
    } else {
      std::fputs("stand-in fprintf: unsupported conversion\n", stderr);
      std::abort();
    }
  }
  va_end(arguments);
  if (currentRecord != nullptr) {
    (stream == stdout ? currentRecord->standardOutput : currentRecord->standardError) += out;
  }
  return static_cast<int>(out.size());
}

int kestav_puts(const char* text) {
  if (currentRecord != nullptr) {
    currentRecord->standardOutput += text;
    currentRecord->standardOutput += '\n';
  }
  return 1;
}

[[noreturn]] void kestav_exit(int status) {
  if (currentRecord != nullptr) currentRecord->exitStatus = status;
  stopCurrentRun(1);
}

[[noreturn]] void kestav_abort(void) { stopCurrentRun(2); }

}  // extern "C"
