// launcher/platform/worker_threads.h without threads: the work runs inline, once,
// on the joining thread, so that a test sees one order of events.
#include "launcher/platform/worker_threads.h"

#include "tests/fakes/platform_fakes.h"

uint32_t fakeWorkerThreadsAsked = 0;

void platformStartWorkers(PlatformWorkers& workers, uint32_t threads, PlatformWorkFunction work, void* context) {
  fakeWorkerThreadsAsked = threads;
  workers.work = work;
  workers.context = context;
  workers.count = 0;
}

void platformJoinWorkers(PlatformWorkers& workers) { workers.work(workers.context); }
