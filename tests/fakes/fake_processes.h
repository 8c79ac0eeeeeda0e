// The fake processes behind tests/fakes/process_control_fake.cpp and
// process_start_fake.cpp.
//
// A fake process ends either by itself (fakeProcessEnd, from any thread) or
// through platformTerminateProcess. platformWaitForProcess blocks for real:
// without a limit for kPlatformWaitForever, otherwise for the timeout scaled
// down to fakeProcessTimeScale() real time (5000 ms become 25 ms by default),
// so that tests can race threads against each other quickly. Every call
// through a handle that is already closed, a close while another thread is
// still waiting on the handle, a second close, and an exit code read before
// the end are recorded as faults in fakeCalls().
#pragma once

#include <stdint.h>

#include "launcher/platform/handles.h"

// A new running fake process; its handle is distinct from every other.
PlatformHandle fakeProcessCreate();
// Ends it by itself with `code` (no effect once it has ended).
void fakeProcessEnd(PlatformHandle process, uint32_t code);
bool fakeProcessEnded(PlatformHandle process);
uint32_t fakeProcessCloseCount(PlatformHandle process);
// When set, platformProcessExitCode fails.
void fakeProcessFailExitCode(bool fail);
// Real milliseconds per fake millisecond for limited waits.
double& fakeProcessTimeScale();
// Forgets every fake process and restores the defaults.
void fakeProcessesReset();

// process_start_fake.cpp: the next platformStartProcess fails with this error
// (0: succeeds with a new fake process); platformResumeThread fails with
// this error (0: succeeds).
void fakeStartFailWith(uint32_t error);
void fakeResumeFailWith(uint32_t error);
// Whether platformStartProcess can create a process inside a job (true by
// default); false: a call with a job returns kPlatformJobListUnavailable.
void fakeStartKnowsJobList(bool known);
// A call with a job fails with this error (0: as any other call).
void fakeStartRefusesJob(uint32_t error);
// jobs_fake.cpp: what platformCreateChildJob and platformAssignToJob do.
// kCannotAssignSelf: the child can be put in the job, this process cannot.
enum class FakeJobOutcome { kAssigned, kCannotCreate, kCannotAssign, kCannotAssignSelf };
void fakeJobsWill(FakeJobOutcome outcome);
// The fake command line that platformCommandLine returns.
wchar_t* fakeCommandLine();
