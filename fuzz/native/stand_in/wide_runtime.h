// Force-included (-include) into every launcher source of the native fuzz
// build, before anything else.
//
// The launcher is Windows code: its wchar_t is a 16-bit UTF-16 unit and it
// calls msvcrt's wide functions. The native build compiles it with clang's
// -fshort-wchar, so that wchar_t, L"" literals and every buffer of the
// launcher's state records have their Windows sizes, and renames the few runtime calls
// whose glibc versions assume a 32-bit wchar_t (or that glibc lacks) to the
// stand-ins below. The process-ending calls (exit, abort) are renamed too:
// in a fuzz run they end the current input, not the process.
#pragma once

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

size_t kestav_wcslen(const wchar_t* text);
int kestav_wcscmp(const wchar_t* left, const wchar_t* right);
int kestav_wcsicmp(const wchar_t* left, const wchar_t* right);
wchar_t* kestav_wcsdup(const wchar_t* text);
const wchar_t* kestav_wcschr(const wchar_t* text, wchar_t unit);
size_t kestav_mbstowcs(wchar_t* destination, const char* source, size_t capacity);
int kestav_fprintf(FILE* stream, const char* format, ...);
int kestav_puts(const char* text);
__attribute__((noreturn)) void kestav_exit(int status);
__attribute__((noreturn)) void kestav_abort(void);

#ifdef __cplusplus
}
#endif

#define wcslen kestav_wcslen
#define wcscmp kestav_wcscmp
#define _wcsicmp kestav_wcsicmp
#define _wcsdup kestav_wcsdup
#define wcschr kestav_wcschr
#define mbstowcs kestav_mbstowcs
#define fprintf kestav_fprintf
#define puts kestav_puts
#define exit kestav_exit
#define abort kestav_abort
