#include "launcher/platform/jobs.h"

#include <windows.h>

static bool setLimits(HANDLE job, bool silentBreakaway) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
  ZeroMemory(&limits, sizeof limits);
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (silentBreakaway) limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
  return SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) != 0;
}

PlatformHandle platformCreateChildJob() {
  HANDLE job = CreateJobObjectW(nullptr,   // not inherited by the child
                                nullptr);  // no name: no one else can open it
  if (job == nullptr) return nullptr;
  if (!setLimits(job, true)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

bool platformSetJobBreakaway(PlatformHandle job, bool silentBreakaway) {
  return setLimits(job, silentBreakaway);
}

bool platformAssignToJob(PlatformHandle job, PlatformHandle process) {
  return AssignProcessToJobObject(job, process) != 0;
}

bool platformAssignSelfToJob(PlatformHandle job) {
  return AssignProcessToJobObject(job, GetCurrentProcess()) != 0;
}
