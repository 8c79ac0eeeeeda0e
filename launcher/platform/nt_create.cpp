#include "launcher/platform/nt_create.h"

#include <winternl.h>

typedef NTSTATUS(NTAPI* CreateFileCall)(HANDLE* handle, ACCESS_MASK access, OBJECT_ATTRIBUTES* attributes,
                                         IO_STATUS_BLOCK* status, LARGE_INTEGER* allocation, ULONG fileAttributes,
                                         ULONG share, ULONG disposition, ULONG options, void* ea, ULONG eaLength);
typedef ULONG(NTAPI* StatusToErrorCall)(NTSTATUS status);

void* ntdllCall(const char* name) {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr ? nullptr : reinterpret_cast<void*>(GetProcAddress(ntdll, name));
}

template <typename Call>
static Call resolvedOnce(Call* cache, const char* name) {
  if (*cache == nullptr) *cache = reinterpret_cast<Call>(ntdllCall(name));
  return *cache;
}

uint32_t ntStatusError(long status) {
  static StatusToErrorCall toError;
  StatusToErrorCall call = resolvedOnce(&toError, "RtlNtStatusToDosError");
  return call == nullptr ? ERROR_GEN_FAILURE : call(status);
}

uint32_t ntCreateIn(HANDLE parent, const wchar_t* name, uint32_t length, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options, SECURITY_DESCRIPTOR* descriptor, HANDLE* handle) {
  static CreateFileCall createFile;
  CreateFileCall call = resolvedOnce(&createFile, "NtCreateFile");
  if (call == nullptr) return ERROR_PROC_NOT_FOUND;
  if (length == 0 || length > 0x7FFF) return ERROR_INVALID_NAME;
  UNICODE_STRING objectName;
  objectName.Buffer = const_cast<wchar_t*>(name);
  objectName.Length = static_cast<USHORT>(length * sizeof(wchar_t));
  objectName.MaximumLength = objectName.Length;
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &objectName, OBJ_CASE_INSENSITIVE, parent, descriptor);
  IO_STATUS_BLOCK status;
  HANDLE opened = nullptr;
  NTSTATUS result = call(&opened, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
                         disposition, options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
  if (result < 0) return ntStatusError(result);
  *handle = opened;
  return 0;
}
