#include "launcher/platform/handle_identity.h"

#include <wchar.h>
#include <windows.h>
#include <winternl.h>

typedef LONG(NTAPI* QueryObjectCall)(HANDLE handle, OBJECT_INFORMATION_CLASS informationClass, void* information,
                                     ULONG length, ULONG* returned);

uint32_t platformHandleAttributes(PlatformHandle handle, uint32_t* attributes) {
  FILE_BASIC_INFO basic;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) return GetLastError();
  *attributes = basic.FileAttributes;
  return 0;
}

// The object's name from NtQueryObject, for what GetFinalPathNameByHandleW
// refuses under Wine: a path longer than MAX_PATH (ERROR_MORE_DATA, whatever
// the buffer). Wine names a file "\??\X:\...", the form its own
// GetFinalPathNameByHandleW turns into "\\?\X:\..."; any other form (the
// "\Device\..." names of Windows, which never needs this) is refused.
static uint32_t objectNamePath(HANDLE handle, wchar_t* finalPath) {
  auto query = reinterpret_cast<QueryObjectCall>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
  if (query == nullptr) return ERROR_PROC_NOT_FOUND;
  union {
    OBJECT_NAME_INFORMATION info;
    unsigned char bytes[sizeof(OBJECT_NAME_INFORMATION) + kPlatformFinalPathCapacity * sizeof(wchar_t)];
  } name;
  ULONG returned = 0;
  if (query(handle, static_cast<OBJECT_INFORMATION_CLASS>(1) /* ObjectNameInformation */, &name, sizeof name,
            &returned) < 0) {
    return ERROR_INSUFFICIENT_BUFFER;
  }
  const wchar_t* units = name.info.Name.Buffer;
  size_t length = name.info.Name.Length / sizeof(wchar_t);
  if (length < 4 || wcsncmp(units, L"\\??\\", 4) != 0) return ERROR_BAD_PATHNAME;
  if (length + 1 > kPlatformFinalPathCapacity) return ERROR_INSUFFICIENT_BUFFER;
  wmemcpy(finalPath, L"\\\\?\\", 4);
  wmemcpy(finalPath + 4, units + 4, length - 4);
  finalPath[length] = L'\0';
  return 0;
}

uint32_t platformHandleFinalPath(PlatformHandle handle, wchar_t* finalPath) {
  DWORD length = GetFinalPathNameByHandleW(handle, finalPath, kPlatformFinalPathCapacity,
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 && GetLastError() == ERROR_MORE_DATA) return objectNamePath(handle, finalPath);
  if (length == 0) return GetLastError();
  if (length >= kPlatformFinalPathCapacity) return ERROR_INSUFFICIENT_BUFFER;
  return 0;
}
