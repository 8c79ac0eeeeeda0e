#include "platform/handle_identity.h"

#include <wchar.h>
#include <windows.h>
#include <winternl.h>

#include "platform/nt_create.h"

typedef NTSTATUS(NTAPI* QueryObjectCall)(HANDLE handle, OBJECT_INFORMATION_CLASS informationClass, void* information,
                                          ULONG length, ULONG* returned);

uint32_t platformHandleAttributes(PlatformHandle handle, uint32_t* attributes) {
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return GetLastError();
  *attributes = basic.FileAttributes;
  return 0;
}

// Wine's GetFinalPathNameByHandleW reads the name into a buffer of MAX_PATH
// units and fails with ERROR_MORE_DATA beyond it. Its object name is the
// same path with "\??\" before it, which the call turns into "\\?\": so a
// longer one is read here, in full, the same way. (Windows' object names
// begin with a device, "\Device\...", and its own call has no such limit.)
static uint32_t longFinalPath(HANDLE handle, wchar_t* finalPath) {
  static QueryObjectCall queryObject;
  if (queryObject == nullptr) queryObject = reinterpret_cast<QueryObjectCall>(ntdllCall("NtQueryObject"));
  if (queryObject == nullptr) return ERROR_MORE_DATA;
  // The name's record and its units, aligned for the record.
  static_assert(sizeof(UNICODE_STRING) % sizeof(void*) == 0, "the units follow the record");
  void* storage[(sizeof(UNICODE_STRING) + (kPlatformFinalPathCapacity + 8) * sizeof(wchar_t)) / sizeof(void*) + 1];
  ULONG returned = 0;
  NTSTATUS status = queryObject(handle, static_cast<OBJECT_INFORMATION_CLASS>(1),  // ObjectNameInformation
                                storage, sizeof storage, &returned);
  if (status < 0) return ERROR_MORE_DATA;
  const UNICODE_STRING* name = reinterpret_cast<const UNICODE_STRING*>(storage);
  size_t units = name->Length / sizeof(wchar_t);
  if (units < 4 || wmemcmp(name->Buffer, L"\\??\\", 4) != 0) return ERROR_MORE_DATA;
  if (units >= kPlatformFinalPathCapacity) return ERROR_INSUFFICIENT_BUFFER;
  wmemcpy(finalPath, name->Buffer, units);
  finalPath[1] = L'\\';
  finalPath[units] = L'\0';
  return 0;
}

uint32_t platformHandleFinalPath(PlatformHandle handle, wchar_t* finalPath) {
  DWORD length = GetFinalPathNameByHandleW(handle, finalPath, kPlatformFinalPathCapacity,
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 && GetLastError() == ERROR_MORE_DATA) return longFinalPath(handle, finalPath);
  if (length == 0) return GetLastError();
  if (length >= kPlatformFinalPathCapacity) return ERROR_INSUFFICIENT_BUFFER;
  return 0;
}
