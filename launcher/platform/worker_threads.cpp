#include "launcher/platform/worker_threads.h"

#include <windows.h>

enum : uint32_t {
  kWorkerStackBytes = 256 * 1024,  // the work's path buffers with room to spare
};

static DWORD WINAPI runWorker(void* started) {
  const PlatformWorkers& workers = *static_cast<const PlatformWorkers*>(started);
  workers.work(workers.context);
  return 0;
}

void platformStartWorkers(PlatformWorkers& workers, uint32_t threads, PlatformWorkFunction work, void* context) {
  workers.work = work;
  workers.context = context;
  workers.count = 0;
  for (uint32_t i = 1; i < threads && workers.count < kPlatformMostWorkerThreads; ++i) {
    HANDLE thread = CreateThread(nullptr, kWorkerStackBytes, runWorker, &workers,
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread != nullptr) workers.threads[workers.count++] = thread;
  }
}

void platformJoinWorkers(PlatformWorkers& workers) {
  workers.work(workers.context);
  if (workers.count != 0) WaitForMultipleObjects(workers.count, workers.threads, TRUE, INFINITE);
  for (uint32_t i = 0; i < workers.count; ++i) CloseHandle(workers.threads[i]);
  workers.count = 0;
}

uint32_t platformProcessorCount() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  return system.dwNumberOfProcessors != 0 ? system.dwNumberOfProcessors : 1;
}
