// The target directory of a real launch is the user's alone: its security
// read back with GetFileSecurityW while the child runs.
//
// Wine 8 keeps no security descriptor for a file: it turns the DACL it is
// given into the Unix permission bits and, when asked, makes a DACL up from
// those bits (full access for the user and for SYSTEM, read access for
// Everyone where "others" may read). So under Wine the test sees what the
// bits say: that Everyone is granted nothing. It cannot see the protection
// flag, the single entry, or the entries that files and directories below
// inherit (their bits come from the umask); those are checked where the
// system is not Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include "tests/e2e/child/child_e2e_fixture.h"

namespace {

class TargetSecurity : public ChildLaunch {};

std::vector<unsigned char> securityOf(const std::wstring& path) {
  DWORD needed = 0;
  GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<unsigned char> descriptor(needed);
  if (needed == 0 ||
      !GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed, &needed)) {
    return {};
  }
  return descriptor;
}

std::vector<unsigned char> tokenUserSid() {
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
  DWORD length = 0;
  GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length);
  CloseHandle(token);
  PSID sid = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
  auto* bytes = static_cast<unsigned char*>(sid);
  return {bytes, bytes + GetLengthSid(sid)};
}

struct Entry {
  BYTE type, flags;
  ACCESS_MASK mask;
  std::vector<unsigned char> sid;
};

struct Dacl {
  bool read = false;
  bool present = false;
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  std::vector<Entry> entries;
};

Dacl daclOf(const std::wstring& path) {
  Dacl dacl;
  std::vector<unsigned char> descriptor = securityOf(path);
  if (descriptor.empty()) return dacl;
  dacl.read = true;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor.data(), &dacl.control, &revision);
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  GetSecurityDescriptorDacl(descriptor.data(), &present, &acl, &defaulted);
  dacl.present = present && acl != nullptr;
  for (DWORD i = 0; dacl.present && i < acl->AceCount; ++i) {
    ACE_HEADER* ace = nullptr;
    GetAce(acl, i, reinterpret_cast<void**>(&ace));
    Entry entry{ace->AceType, ace->AceFlags, 0, {}};
    if (ace->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
      auto* sid = reinterpret_cast<unsigned char*>(&allowed->SidStart);
      entry.mask = allowed->Mask;
      entry.sid.assign(sid, sid + GetLengthSid(sid));
    }
    dacl.entries.push_back(entry);
  }
  return dacl;
}

bool underWine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

std::vector<unsigned char> everyoneSid() {
  return {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};  // S-1-1-0
}

TEST_F(TargetSecurity, TheTargetDirectoryIsTheUsersAlone) {
  std::wstring exe = launcherWith(probeEntries());
  ProcessRun run = runOf(exe, L"launcher.exe");
  set(run, L"PROBE_SLEEP_MS", L"2000");
  Dacl directory, file;
  std::thread reader([&] {
    for (int i = 0; i < 300 && !report().has("start-qpc"); ++i) Sleep(10);
    std::wstring target = targetOf(report());
    directory = daclOf(target);
    file = daclOf(target + L"\\lib\\data.bin");
  });
  ProcessResult result = runProcess(run);
  reader.join();
  EXPECT_EQ(result.exitCode, 0u);
  ASSERT_TRUE(directory.read && directory.present);
  const std::vector<unsigned char> user = tokenUserSid();
  bool userHasFullAccess = false;
  for (const Entry& entry : directory.entries) {
    EXPECT_EQ(entry.type, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_NE(entry.sid, everyoneSid()) << "Everyone is granted " << std::hex << entry.mask;
    if (entry.sid == user && entry.mask == FILE_ALL_ACCESS &&
        entry.flags == (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) {
      userHasFullAccess = true;
    }
  }
  EXPECT_TRUE(userHasFullAccess);
  if (underWine()) return;
  // What Wine cannot show: one entry, protected from the temporary
  // folder's, and inherited by the files below.
  EXPECT_NE(directory.control & SE_DACL_PROTECTED, 0);
  EXPECT_EQ(directory.entries.size(), 1u);
  ASSERT_TRUE(file.read && file.present);
  ASSERT_EQ(file.entries.size(), 1u);
  EXPECT_EQ(file.entries[0].sid, user);
  EXPECT_NE(file.entries[0].flags & INHERITED_ACE, 0);
}

}  // namespace
