#include "platform/private_directory.h"

#include <aclapi.h>
#include <windows.h>

// The token's user, read once: a TOKEN_USER record with its SID after it.
static union {
  TOKEN_USER user;
  unsigned char bytes[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
} tokenUser;
static bool tokenUserRead;

static PSID tokenUserSid() {
  if (tokenUserRead) return tokenUser.user.User.Sid;
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
  DWORD length = 0;
  BOOL read = GetTokenInformation(token, TokenUser, tokenUser.bytes, sizeof tokenUser.bytes, &length);
  CloseHandle(token);
  if (!read) return nullptr;
  tokenUserRead = true;
  return tokenUser.user.User.Sid;
}

uint32_t platformCreatePrivateDirectory(const wchar_t* path) {
  PSID user = tokenUserSid();
  if (user == nullptr) return GetLastError();
  unsigned char aclBytes[sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + SECURITY_MAX_SID_SIZE];
  PACL acl = reinterpret_cast<PACL>(aclBytes);
  SECURITY_DESCRIPTOR descriptor;
  if (!InitializeAcl(acl, sizeof aclBytes, ACL_REVISION) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, user) ||
      !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorOwner(&descriptor, user, FALSE) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return GetLastError();
  }
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
  if (CreateDirectoryW(path, &attributes)) return 0;
  return GetLastError();
}

bool platformIsOwnedByUser(const wchar_t* path) {
  PSID user = tokenUserSid();
  if (user == nullptr) return false;
  HANDLE directory = CreateFileW(path, READ_CONTROL,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS |     // a directory
                                     FILE_FLAG_OPEN_REPARSE_POINT,  // the link itself, never its target
                                 nullptr);
  if (directory == INVALID_HANDLE_VALUE) return false;
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD result = GetSecurityInfo(directory, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                 nullptr, nullptr, &descriptor);
  CloseHandle(directory);
  bool owned = result == ERROR_SUCCESS && owner != nullptr && EqualSid(owner, user);
  if (descriptor != nullptr) LocalFree(descriptor);
  return owned;
}
