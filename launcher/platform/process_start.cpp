#include "launcher/platform/process_start.h"

#include <windows.h>

PlatformHandle platformStandardHandle(PlatformStandardStream stream) {
  static const DWORD kIds[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  return GetStdHandle(kIds[stream]);
}

wchar_t* platformCommandLine() { return GetCommandLineW(); }

// PROC_THREAD_ATTRIBUTE_JOB_LIST, from Windows 10 on; mingw-w64's headers
// may not name it.
static const DWORD_PTR kAttributeJobList = 0x0002000D;

// Room for an attribute list of one entry: 48 bytes on x64 Windows and
// under Wine; a system that asks for more is treated as one without the
// attribute.
enum : size_t { kAttributeListCapacity = 128 };

// An attribute list in `storage` that names `*job` as the job of the
// process to be created; false where the system does not know the
// attribute (before Windows 10) or wants more room. `*job` must stay in
// place until the list is deleted: the list points to it.
static bool makeJobList(void* storage, HANDLE* job, LPPROC_THREAD_ATTRIBUTE_LIST* list) {
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  if (size == 0 || size > kAttributeListCapacity) return false;
  auto attributes = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage);
  if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return false;
  if (!UpdateProcThreadAttribute(attributes, 0, kAttributeJobList, job, sizeof *job, nullptr, nullptr)) {
    DeleteProcThreadAttributeList(attributes);
    return false;
  }
  *list = attributes;
  return true;
}

PlatformStartResult platformStartProcess(const wchar_t* application, wchar_t* commandLine,
                                         const PlatformChildStreams& streams, PlatformHandle job,
                                         PlatformHandle* process, PlatformHandle* thread, uint32_t* error) {
  STARTUPINFOEXW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.StartupInfo.cb = sizeof startup.StartupInfo;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;  // and no show-window request
  startup.StartupInfo.hStdInput = streams.input;
  startup.StartupInfo.hStdOutput = streams.output;
  startup.StartupInfo.hStdError = streams.error;
  // suspended: it runs once the caller resumes it
  DWORD flags = NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED;
  alignas(16) unsigned char listStorage[kAttributeListCapacity];
  HANDLE jobs[1] = {job};
  if (job != nullptr) {
    if (!makeJobList(listStorage, jobs, &startup.lpAttributeList)) return kPlatformJobListUnavailable;
    // The extended record, which carries the list; the rest is the same.
    startup.StartupInfo.cb = sizeof startup;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION started;
  ZeroMemory(&started, sizeof started);
  BOOL created = CreateProcessW(application,
                                commandLine,  // the caller's full command line, unchanged
                                nullptr, nullptr,
                                TRUE,  // the child inherits the inheritable handles
                                flags,
                                nullptr,  // the child gets a copy of this environment
                                nullptr,  // and this process's current directory
                                &startup.StartupInfo, &started);
  DWORD failure = created ? 0 : GetLastError();
  if (startup.lpAttributeList != nullptr) DeleteProcThreadAttributeList(startup.lpAttributeList);
  if (!created) {
    *error = failure;
    return kPlatformStartFailed;
  }
  *process = started.hProcess;
  *thread = started.hThread;
  return kPlatformStarted;
}

uint32_t platformResumeThread(PlatformHandle thread) {
  if (ResumeThread(thread) != static_cast<DWORD>(-1)) return 0;
  return GetLastError();
}
