#include "launcher/platform/memory_pages.h"

#include <windows.h>

void platformReleasePages(const void* begin, uint64_t size) {
  void* pages = const_cast<void*>(begin);
  // Results not examined (see the header): each call is a request only.
  VirtualUnlock(pages, static_cast<SIZE_T>(size));
  // MEM_RESET ignores the protection argument but needs a valid one; the
  // pages keep their own.
  VirtualAlloc(pages, static_cast<SIZE_T>(size), MEM_RESET, PAGE_READONLY);
}
