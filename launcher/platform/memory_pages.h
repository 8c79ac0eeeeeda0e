// Giving pages of memory back to the system once this process no longer
// reads them.
#pragma once

#include <stdint.h>

// The page size of 64-bit Windows: the unit in which memory is given back.
enum : uint64_t { kPlatformPageSize = 4096 };

// Takes the `size` bytes of pages from `begin` out of the process's working
// set and tells the system that their contents are no longer needed. `begin`
// and `size` are multiples of kPlatformPageSize, and the range lies inside
// one mapping: pages of the executable's own image, for the launcher.
// VirtualUnlock, which on Windows removes pages that are not locked from the
// working set (and then reports ERROR_NOT_LOCKED), and VirtualAlloc with
// MEM_RESET, which Wine acts on (it drops the pages; VirtualUnlock does
// nothing there). Results not examined: a call that refuses the range
// leaves the pages as they were, which costs memory, never correctness.
// Pages of the image come back from the file should anything touch them
// again; pages of private memory may come back with other contents, so the
// caller never reads any released byte again.
void platformReleasePages(const void* begin, uint64_t size);
