// Starting the child process.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "launcher/platform/handles.h"

enum PlatformStandardStream : uint32_t {
  kPlatformStandardInput = 0,
  kPlatformStandardOutput = 1,
  kPlatformStandardError = 2,
};

// GetStdHandle(STD_INPUT_HANDLE / STD_OUTPUT_HANDLE / STD_ERROR_HANDLE): the
// current standard handle, whatever it is (valid, null or invalid).
PlatformHandle platformStandardHandle(PlatformStandardStream stream);

// GetCommandLineW(): the process's complete command line, program-name token
// included. The buffer is the process's own and writable.
wchar_t* platformCommandLine();

// The three handles the child gets as its standard input, output and error.
struct PlatformChildStreams {
  PlatformHandle input;
  PlatformHandle output;
  PlatformHandle error;
};

enum PlatformStartResult : uint32_t {
  kPlatformStarted = 0,
  kPlatformStartFailed = 1,
  // A job was given, and this system cannot create a process inside one
  // (before Windows 10): nothing was started.
  kPlatformJobListUnavailable = 2,
};

// CreateProcessW(application, commandLine, no process or thread attributes,
// inherit handles, NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED, the caller's
// environment and current directory, a start-up record that is zero except
// for its size, STARTF_USESTDHANDLES and `streams`). `commandLine` must be
// writable: the call may change it while it runs.
// With a `job`, the process is created inside it: the record is the
// extended one (EXTENDED_STARTUPINFO_PRESENT) with an attribute list of one
// entry, PROC_THREAD_ATTRIBUTE_JOB_LIST naming the job, so that the process
// is in the job before it exists for anyone else, and no moment passes in
// which it is outside. Without one (null), the plain record.
// kPlatformStarted on success, with both handles stored: the process exists
// but runs nothing of its own until platformResumeThread(thread).
// kPlatformStartFailed on failure, with the GetLastError code read right
// after the failed call in `error`. kPlatformJobListUnavailable as above.
PlatformStartResult platformStartProcess(const wchar_t* application, wchar_t* commandLine,
                                         const PlatformChildStreams& streams, PlatformHandle job,
                                         PlatformHandle* process, PlatformHandle* thread, uint32_t* error);

// ResumeThread(thread): lets a thread that was created suspended run.
// Returns 0 on success, otherwise the GetLastError code read right after the
// failed call.
uint32_t platformResumeThread(PlatformHandle thread);
