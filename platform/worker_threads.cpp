#include "platform/worker_threads.h"

#include <windows.h>

enum : uint32_t {
  kMostThreads = 16,
  kWorkerStackBytes = 256 * 1024,  // the work's path buffers with room to spare
};

struct WorkerStart {
  PlatformWorkFunction work;
  void* context;
};

static DWORD WINAPI runWorker(void* start) {
  const WorkerStart& worker = *static_cast<const WorkerStart*>(start);
  worker.work(worker.context);
  return 0;
}

void platformRunOnThreads(uint32_t threads, PlatformWorkFunction work, void* context) {
  WorkerStart start = {work, context};
  HANDLE started[kMostThreads];
  DWORD count = 0;
  for (uint32_t i = 1; i < threads && count < kMostThreads; ++i) {
    HANDLE thread = CreateThread(nullptr, kWorkerStackBytes, runWorker, &start, STACK_SIZE_PARAM_IS_A_RESERVATION,
                                 nullptr);
    if (thread != nullptr) started[count++] = thread;
  }
  work(context);
  if (count != 0) WaitForMultipleObjects(count, started, TRUE, INFINITE);
  for (DWORD i = 0; i < count; ++i) CloseHandle(started[i]);
}
