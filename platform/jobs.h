// The job object that ties the child's life to the launcher's.
#pragma once

#include "platform/handles.h"

// CreateJobObjectW(no security attributes, so not inheritable; no name),
// then SetInformationJobObject(JobObjectExtendedLimitInformation) with the
// limit flags JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE, so that every process in
// the job ends when the last handle to it is closed, and
// JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK, so that the processes that those
// processes start are not placed in it. The job's handle, or null when
// either call fails (a job already made is then closed again).
PlatformHandle platformCreateChildJob();

// AssignProcessToJobObject(job, process): true when the process is now in
// the job. Fails, for example, where this process's own job forbids it.
bool platformAssignToJob(PlatformHandle job, PlatformHandle process);

// CloseHandle(job); the result is not examined.
void platformCloseJob(PlatformHandle job);
