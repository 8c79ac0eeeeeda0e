// The job object that ties the child's life to the launcher's.
#pragma once

#include "launcher/platform/handles.h"

// CreateJobObjectW(no security attributes, so not inheritable; no name),
// then SetInformationJobObject(JobObjectExtendedLimitInformation) with the
// limit flags JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE, so that every process in
// the job ends when the last handle to it is closed, and
// JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK, so that the processes that those
// processes start are not placed in it. The job's handle, or null when
// either call fails (a job already made is then closed again).
PlatformHandle platformCreateChildJob();

// SetInformationJobObject again: JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE, with
// JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK only when `silentBreakaway`. A process
// in the job that creates a child while the flag is set creates it outside
// the job; without the flag the child is created in the job. True on
// success.
bool platformSetJobBreakaway(PlatformHandle job, bool silentBreakaway);

// AssignProcessToJobObject(job, process): true when the process is now in
// the job. Fails, for example, where this process's own job forbids it.
bool platformAssignToJob(PlatformHandle job, PlatformHandle process);

// AssignProcessToJobObject(job, GetCurrentProcess()): this process joins
// the job, beside any job it is in already (nested jobs, from Windows 8 on;
// before, only a process in no job can). True on success. A process in a
// kill-on-close job is ended with the job: its handle must then stay open
// for the life of the process.
bool platformAssignSelfToJob(PlatformHandle job);
