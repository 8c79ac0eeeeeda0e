// Starting the child process.
#pragma once

#include <stdint.h>
#include <wchar.h>

#include "platform/handles.h"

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

// CreateProcessW(application, commandLine, no process or thread attributes,
// inherit handles, NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED, the caller's
// environment and current directory, a start-up record that is zero except
// for its size, STARTF_USESTDHANDLES and `streams`). `commandLine` must be
// writable: the call may change it while it runs.
// True on success, with both handles stored: the process exists but runs
// nothing of its own until platformResumeThread(thread). False on failure,
// with the GetLastError code read right after the failed call in `error`.
bool platformStartProcess(const wchar_t* application, wchar_t* commandLine,
                          const PlatformChildStreams& streams, PlatformHandle* process,
                          PlatformHandle* thread, uint32_t* error);

// ResumeThread(thread): lets a thread that was created suspended run.
// Returns 0 on success, otherwise the GetLastError code read right after the
// failed call.
uint32_t platformResumeThread(PlatformHandle thread);
