#include "launcher/child/run_child.h"

#include <stdlib.h>

#include "launcher/child/child_command_line.h"
#include "launcher/child/child_handle.h"
#include "launcher/child/child_job.h"
#include "launcher/child/start_marks.h"
#include "launcher/shared/failure_report.h"
#include "launcher/shared/launch_halt.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/shared/messages.h"
#include "launcher/shared/splash.h"
#include "launcher/platform/jobs.h"
#include "launcher/platform/process_control.h"
#include "launcher/platform/process_start.h"

ChildJobState childJobState;

uint32_t runChild() {
  setChildEnvironment();
  if (!launchChild()) launchHaltAwaitEnd();
  return awaitChild();
}

uint32_t awaitChild() {
  uint32_t status = waitForChild();
  // A console event's clean-up has begun while the child ran: the event's
  // default handling ends the process once that clean-up is done, so the
  // exit status is always the event's, never the result of a race with it.
  if (launchHaltRequested()) launchHaltAwaitEnd();
  return status;
}

// The job is made for the first start and kept for a later one (the
// cached mode's second start, after an abandoned one); null when the system
// cannot make one, and the child then runs as it would have before.
static PlatformHandle childJob() {
  if (childJobState.childJob == nullptr) childJobState.childJob = platformCreateChildJob();
  return childJobState.childJob;
}

// This process joins the job, once; false where the system does not allow
// it (before Windows 8, for a process that is in a job already).
static bool joinChildJob(PlatformHandle job) {
  if (!childJobState.launcherInChildJob) childJobState.launcherInChildJob = platformAssignSelfToJob(job);
  return childJobState.launcherInChildJob;
}

static PlatformStartResult createSuspended(PlatformHandle job, wchar_t* commandLine,
                                           const PlatformChildStreams& streams, SuspendedChild& child) {
  START_MARK(kStartMarkBeforeCreate);
  PlatformStartResult result = platformStartProcess(launcherState.firstEntryPath, commandLine, streams, job,
                                                    &child.process, &child.thread, &child.error);
  if (result == kPlatformStarted) START_MARK(kStartMarkCreated);
  return result;
}

// Creates the child suspended and in its kill-on-close job from the moment
// it exists, so that this process, ended at any instruction (a task
// manager, a time-out, a service manager), never leaves behind a child in
// no job: one that would never run, or run on without its launcher, while
// it holds the launcher's standard handles and a caller reading them waits
// for ever. The ways, best first:
// 1. created inside the job (the job-list attribute, from Windows 10 on);
// 2. where that is unknown, this process joins the job first (nested jobs,
//    from Windows 8 on) and the child is born in it: the job's silent
//    breakaway is cleared for the creation, and set again before the child
//    runs, so that the processes the child starts stay outside the job;
// 3. where neither is possible, the suspended child is put in the job
//    before it runs, and a launcher ended between the two leaves it
//    suspended: the one window left, on systems older than Windows 8.
static PlatformStartResult createInJob(wchar_t* commandLine, const PlatformChildStreams& streams,
                                       SuspendedChild& child) {
  START_MARK(kStartMarkBeforeJob);
  PlatformHandle job = childJob();
  if (job == nullptr) return createSuspended(nullptr, commandLine, streams, child);
  if (kStartTriesJobList && !childJobState.launcherInChildJob) {
    // A creation that fails inside the job is tried again the other ways:
    // a job that this system will not nest keeps no child from running,
    // and a start that fails for its own reason fails again below.
    if (createSuspended(job, commandLine, streams, child) == kPlatformStarted) return kPlatformStarted;
  }
  bool bornInJob = joinChildJob(job) && platformSetJobBreakaway(job, false);
  PlatformStartResult result = createSuspended(nullptr, commandLine, streams, child);
  if (bornInJob) platformSetJobBreakaway(job, true);
  if (result == kPlatformStarted && !bornInJob) platformAssignToJob(job, child.process);
  return result;
}

[[noreturn]] static void failStart(uint32_t error) { fatalSystemError(kMessageLaunchFailed, error); }

// The child is created suspended and runs only once it is in its job, so
// that nothing it starts in its first instructions escapes the job's end.
// The start is one step of the main thread (launcher/shared/launch_halt.h): once a
// console event's clean-up has begun no child is started, and a clean-up
// that begins meanwhile waits until the child's handle is stored, then
// stops the child like any running one.
bool beginChildStart(SuspendedChild& child) {
  PlatformChildStreams streams;
  streams.input = platformStandardHandle(kPlatformStandardInput);
  streams.output = platformStandardHandle(kPlatformStandardOutput);
  streams.error = platformStandardHandle(kPlatformStandardError);
  wchar_t* commandLine = childCommandLine();
  if (!launchHaltBeginStep()) return false;
  child = {nullptr, nullptr, 0};
  if (createInJob(commandLine, streams, child) != kPlatformStarted) child.process = nullptr;
  return true;
}

void completeChildStart(SuspendedChild& child) {
  if (child.process == nullptr) failStart(child.error);
  uint32_t error = platformResumeThread(child.thread);
  if (error != 0) {
    // A child that can never run must not stay behind suspended.
    platformTerminateProcess(child.process, 1);
    failStart(error);
  }
  START_MARK(kStartMarkResumed);
  platformCloseProcessHandle(child.thread);
  childHandleStore(child.process);
  splashChildRunning(child.process);
  launchHaltEndStep();
}

// The child has run no instruction of its own: it is ended and waited for,
// so that no file of its directory stays open. The job stays for the next
// start (and must, when this process is in it: its close would end it).
void abandonChildStart(SuspendedChild& child) {
  if (child.process != nullptr) {
    platformTerminateProcess(child.process, 1);
    platformWaitForProcess(child.process, kPlatformWaitForever);
    platformCloseProcessHandle(child.thread);
    platformCloseProcessHandle(child.process);
  }
  launchHaltEndStep();
}

bool launchChild() {
  SuspendedChild child;
  if (!beginChildStart(child)) return false;
  completeChildStart(child);
  return true;
}

uint32_t waitForChild() {
  // Only the main thread writes childProcess, so it reads the field directly;
  // it stays a user of the handle until childHandleRetire.
  PlatformHandle process = childHandleShare.childProcess;
  uint32_t status = 0;
  platformWaitForProcess(process, kPlatformWaitForever);
  if (!platformProcessExitCode(process, &status)) status = 1;
  splashChildEnded();
  childHandleRetire(process);
  return status;
}
