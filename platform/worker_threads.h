// Running one piece of work on several threads at once.
#pragma once

#include <stdint.h>

typedef void (*PlatformWorkFunction)(void* context);

// Calls work(context) on `threads` threads at once, the calling thread being
// one of them, and returns once every call has returned. The work shares
// itself out (each call takes its pieces from a shared counter), so a thread
// that cannot be started only leaves more for the others.
void platformRunOnThreads(uint32_t threads, PlatformWorkFunction work, void* context);
