// NtCreateFile of one name inside a directory held open, for the platform
// adapters that make files and directories that way (confined_files.cpp,
// private_directory.cpp). Only platform/ includes this header.
#pragma once

#include <stdint.h>
#include <wchar.h>
#include <windows.h>
#include <winternl.h>

// NtCreateFile(access, {RootDirectory = parent, ObjectName = the `length`
// units of `name`, case-insensitive, `descriptor`}, share, disposition,
// options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT): the
// name is looked up in `parent` itself, never through a path resolved
// again, and a link under it is opened as itself (Windows) rather than
// followed. 0 with the new handle in `*handle`, or the Win32 code of the
// status (ERROR_ALREADY_EXISTS for a name that anything stands under, with
// FILE_CREATE).
uint32_t ntCreateIn(HANDLE parent, const wchar_t* name, uint32_t length, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options, SECURITY_DESCRIPTOR* descriptor, HANDLE* handle);

// GetProcAddress of ntdll, which every process has loaded (the executable
// imports nothing from it); null when it is missing.
void* ntdllCall(const char* name);

// RtlNtStatusToDosError: the Win32 code of an NTSTATUS.
uint32_t ntStatusError(long status);
