#include "child/run_child.h"

#include <stdlib.h>

#include "child/child_handle.h"
#include "shared/failure_report.h"
#include "shared/launch_halt.h"
#include "shared/launcher_state.h"
#include "shared/messages.h"
#include "platform/jobs.h"
#include "platform/process_control.h"
#include "platform/process_start.h"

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

// Puts the suspended child into a job that ends it when this process ends,
// however this process ends: the system then closes the job's last handle,
// this one. Without a job (none can be made, or this process's own job does
// not allow it) the child runs as it would have before.
static void placeInJob(PlatformHandle process) {
  PlatformHandle job = platformCreateChildJob();
  if (job == nullptr) return;
  if (!platformAssignToJob(job, process)) {
    platformCloseJob(job);
    return;
  }
  launcherState.childJob = job;
}

[[noreturn]] static void failStart(uint32_t error) {
  printSystemError(kMessageLaunchFailed, error);
  exit(2);
}

// The child is created suspended and runs only once it is in its job, so
// that nothing it starts in its first instructions escapes the job's end.
// The start is one step of the main thread (shared/launch_halt.h): once a
// console event's clean-up has begun no child is started, and a clean-up
// that begins meanwhile waits until the child's handle is stored, then
// stops the child like any running one.
bool beginChildStart(SuspendedChild& child) {
  PlatformChildStreams streams;
  streams.input = platformStandardHandle(kPlatformStandardInput);
  streams.output = platformStandardHandle(kPlatformStandardOutput);
  streams.error = platformStandardHandle(kPlatformStandardError);
  wchar_t* commandLine = platformCommandLine();
  if (!launchHaltBeginStep()) return false;
  child = {nullptr, nullptr, 0};
  if (!platformStartProcess(launcherState.firstEntryPath, commandLine, streams, &child.process, &child.thread,
                            &child.error)) {
    child.process = nullptr;
    return true;
  }
  placeInJob(child.process);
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
  platformCloseProcessHandle(child.thread);
  childHandleStore(child.process);
  launchHaltEndStep();
}

// The child has run no instruction of its own: it is ended and waited for,
// so that no file of its directory stays open, and its job goes with it.
void abandonChildStart(SuspendedChild& child) {
  if (child.process != nullptr) {
    platformTerminateProcess(child.process, 1);
    platformWaitForProcess(child.process, kPlatformWaitForever);
    platformCloseProcessHandle(child.thread);
    platformCloseProcessHandle(child.process);
  }
  if (launcherState.childJob != nullptr) {
    platformCloseJob(launcherState.childJob);
    launcherState.childJob = nullptr;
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
  PlatformHandle process = launcherState.childProcess;
  uint32_t status = 0;
  platformWaitForProcess(process, kPlatformWaitForever);
  if (!platformProcessExitCode(process, &status)) status = 1;
  childHandleRetire(process);
  return status;
}
