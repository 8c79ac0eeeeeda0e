// Running one piece of work on several threads at once.
#pragma once

#include <stdint.h>

#include "launcher/platform/handles.h"

typedef void (*PlatformWorkFunction)(void* context);

enum : uint32_t { kPlatformMostWorkerThreads = 16 };

// Threads started by platformStartWorkers, with the work they run. Lives
// until platformJoinWorkers has returned.
struct PlatformWorkers {
  PlatformWorkFunction work;
  void* context;
  PlatformHandle threads[kPlatformMostWorkerThreads];
  uint32_t count;
};

// Starts `threads - 1` threads (at most kPlatformMostWorkerThreads) that
// each call work(context); the calling thread is the last of `threads` and
// joins the work with platformJoinWorkers. Meanwhile it is free for other
// work. The work shares itself out (each call takes its pieces from a
// shared counter), so a thread that cannot be started only leaves more for
// the others.
void platformStartWorkers(PlatformWorkers& workers, uint32_t threads, PlatformWorkFunction work, void* context);

// Calls work(context) on the calling thread, then returns once every
// started thread's call has returned too.
void platformJoinWorkers(PlatformWorkers& workers);

// The number of processors the system reports (GetSystemInfo), at least 1.
uint32_t platformProcessorCount();
