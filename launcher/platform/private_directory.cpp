#include "launcher/platform/private_directory.h"

#include <windows.h>
#include <aclapi.h>

#include "launcher/platform/nt_create.h"

// The token's user: a TOKEN_USER record followed by the SID it points to.
struct TokenUserRecord {
  TOKEN_USER user;
  BYTE sidSpace[SECURITY_MAX_SID_SIZE];
};

// An ACL with room for one access-allowed entry of the largest SID.
struct OneEntryAcl {
  ACL header;
  BYTE entrySpace[sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
};

// The user SID of the process's token into `record`; 0 or the system's code.
static DWORD readTokenUser(TokenUserRecord* record) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return GetLastError();
  DWORD length = 0;
  BOOL read = GetTokenInformation(token, TokenUser, record, sizeof *record, &length);
  DWORD error = read ? 0 : GetLastError();
  CloseHandle(token);
  return error;
}

// A protected DACL with one entry, full access for `user`, inherited by
// files (object inherit) and directories (container inherit) below.
static DWORD buildUserOnlyDescriptor(PSID user, OneEntryAcl* acl, SECURITY_DESCRIPTOR* descriptor) {
  if (!InitializeAcl(&acl->header, sizeof *acl, ACL_REVISION) ||
      !AddAccessAllowedAceEx(&acl->header, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                             FILE_ALL_ACCESS, user) ||
      !InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(descriptor, TRUE, &acl->header, FALSE) ||
      // Protected: the temporary folder's inheritable entries stay out.
      !SetSecurityDescriptorControl(descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return GetLastError();
  }
  return 0;
}

uint32_t platformCreatePrivateDirectoryIn(PlatformHandle parent, const wchar_t* name, uint32_t length,
                                          PlatformHandle* directory) {
  TokenUserRecord user;
  DWORD error = readTokenUser(&user);
  if (error != 0) return error;
  OneEntryAcl acl;
  SECURITY_DESCRIPTOR descriptor;
  error = buildUserOnlyDescriptor(user.user.User.Sid, &acl, &descriptor);
  if (error != 0) return error;
  // FILE_CREATE creates or fails: it never opens what is there, and a link
  // under the name counts as the name taken, never as a way through.
  return ntCreateIn(parent, name, length,
                    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_CREATE,
                    FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT, &descriptor, directory);
}

bool platformIsOwnedByUser(const wchar_t* path) {
  TokenUserRecord user;
  if (readTokenUser(&user) != 0) return false;
  HANDLE directory = CreateFileW(path, READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS |        // a directory
                                     FILE_FLAG_OPEN_REPARSE_POINT,  // the link itself, never its target
                                 nullptr);
  if (directory == INVALID_HANDLE_VALUE) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD result = GetSecurityInfo(directory, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                 nullptr, &descriptor);
  CloseHandle(directory);
  bool owned = result == ERROR_SUCCESS && owner != nullptr && EqualSid(owner, user.user.User.Sid);
  if (descriptor != nullptr) LocalFree(descriptor);
  return owned;
}
