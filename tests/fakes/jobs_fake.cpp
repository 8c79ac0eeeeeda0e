// launcher/platform/jobs.h: recorded; the job is a fake handle 0x7000, and creation
// or assignment (of the child or of this process) fails when the test says
// so.
#include "launcher/platform/jobs.h"
#include "tests/fakes/fake_calls.h"
#include "tests/fakes/fake_processes.h"

namespace {
FakeJobOutcome outcome = FakeJobOutcome::kAssigned;
PlatformHandle const kFakeJob = reinterpret_cast<PlatformHandle>(0x7000);
}  // namespace

void fakeJobsWill(FakeJobOutcome next) { outcome = next; }

PlatformHandle platformCreateChildJob() {
  fakeCalls().record("platformCreateChildJob");
  return outcome == FakeJobOutcome::kCannotCreate ? nullptr : kFakeJob;
}

bool platformAssignToJob(PlatformHandle job, PlatformHandle process) {
  fakeCalls().record("platformAssignToJob", reinterpret_cast<uintptr_t>(process),
                     static_cast<uint32_t>(reinterpret_cast<uintptr_t>(job)));
  return outcome == FakeJobOutcome::kAssigned || outcome == FakeJobOutcome::kCannotAssignSelf;
}

bool platformAssignSelfToJob(PlatformHandle job) {
  fakeCalls().record("platformAssignSelfToJob", reinterpret_cast<uintptr_t>(job));
  return outcome == FakeJobOutcome::kAssigned;
}

bool platformSetJobBreakaway(PlatformHandle job, bool silentBreakaway) {
  fakeCalls().record("platformSetJobBreakaway", reinterpret_cast<uintptr_t>(job), silentBreakaway ? 1 : 0);
  return true;
}
