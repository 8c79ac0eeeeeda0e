#include "launcher/platform/confined_files.h"

#include <windows.h>
#include <winternl.h>

#include "launcher/platform/nt_create.h"

typedef NTSTATUS(NTAPI* QueryInformationCall)(HANDLE handle, IO_STATUS_BLOCK* status, void* information,
                                               ULONG length, FILE_INFORMATION_CLASS informationClass);

enum : ACCESS_MASK {
  kDirectoryAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_READ_ATTRIBUTES,
  kFileAccess = FILE_GENERIC_WRITE | FILE_READ_ATTRIBUTES,
};
enum : ULONG {
  kShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
  // Others may read a file meanwhile, never write, rename or delete it, so
  // that no one changes a program between its last chunk and its start.
  kFileShare = FILE_SHARE_READ,
  kDirectoryOptions = FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT,
};

uint32_t platformOpenDirectory(const wchar_t* path, PlatformHandle* directory) {
  HANDLE handle = CreateFileW(path, FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareEverything, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return GetLastError();
  *directory = handle;
  return 0;
}

uint32_t platformCreateDirectoryIn(PlatformHandle parent, const wchar_t* name, uint32_t length,
                                   PlatformHandle* directory) {
  return ntCreateIn(parent, name, length, kDirectoryAccess, kShareEverything, FILE_CREATE, kDirectoryOptions,
                    nullptr, directory);
}

uint32_t platformOpenDirectoryIn(PlatformHandle parent, const wchar_t* name, uint32_t length,
                                 PlatformHandle* directory) {
  return ntCreateIn(parent, name, length, kDirectoryAccess, kShareEverything, FILE_OPEN, kDirectoryOptions, nullptr,
                    directory);
}

uint32_t platformCreateFileIn(PlatformHandle parent, const wchar_t* name, uint32_t length, PlatformHandle* file) {
  return ntCreateIn(parent, name, length, kFileAccess, kFileShare, FILE_CREATE, FILE_NON_DIRECTORY_FILE, nullptr,
                    file);
}

uint32_t platformOpenFileIn(PlatformHandle parent, const wchar_t* name, uint32_t length, PlatformHandle* file) {
  return ntCreateIn(parent, name, length, kFileAccess, kFileShare, FILE_OPEN, FILE_NON_DIRECTORY_FILE, nullptr, file);
}

uint32_t platformEmptyFile(PlatformHandle file) {
  FILE_END_OF_FILE_INFO end;
  end.EndOfFile.QuadPart = 0;
  if (SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end)) return 0;
  return GetLastError();
}

uint32_t platformHandleFileNumber(PlatformHandle handle, uint64_t* number) {
  static QueryInformationCall queryInformation;
  if (queryInformation == nullptr) {
    queryInformation = reinterpret_cast<QueryInformationCall>(ntdllCall("NtQueryInformationFile"));
  }
  QueryInformationCall call = queryInformation;
  if (call == nullptr) return ERROR_PROC_NOT_FOUND;
  FILE_INTERNAL_INFORMATION internal;
  IO_STATUS_BLOCK status;
  NTSTATUS result = call(handle, &status, &internal, sizeof internal, FileInternalInformation);
  if (result < 0) return ntStatusError(result);
  *number = static_cast<uint64_t>(internal.IndexNumber.QuadPart);
  return 0;
}
