#include "platform/jobs.h"

#include <windows.h>

PlatformHandle platformCreateChildJob() {
  HANDLE job = CreateJobObjectW(nullptr,   // not inherited by the child
                                nullptr);  // no name: no one else can open it
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
  ZeroMemory(&limits, sizeof limits);
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

bool platformAssignToJob(PlatformHandle job, PlatformHandle process) {
  return AssignProcessToJobObject(job, process) != 0;
}

void platformCloseJob(PlatformHandle job) { CloseHandle(job); }
