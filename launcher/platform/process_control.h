// Waiting for, ending and releasing a started process.
#pragma once

#include <stdint.h>

#include "launcher/platform/handles.h"
#include "launcher/platform/win32_values.h"

// WaitForSingleObject(handle, timeoutMs): kPlatformWaitSignalled once the
// process has ended within the time; WAIT_TIMEOUT or WAIT_FAILED otherwise.
uint32_t platformWaitForProcess(PlatformHandle process, uint32_t timeoutMs);

// TerminateProcess(process, exitCode): starts ending the process; the result
// is not examined and the call does not wait for the process to be gone.
void platformTerminateProcess(PlatformHandle process, uint32_t exitCode);

// GetExitCodeProcess(process, &code): true with the exit code stored, false
// when the code cannot be read.
bool platformProcessExitCode(PlatformHandle process, uint32_t* exitCode);

// CloseHandle(handle) for a process or thread handle; the result is not
// examined. The handle must not be used again afterwards.
void platformCloseProcessHandle(PlatformHandle handle);
