#include "launcher/platform/install_claim.h"

#include <wchar.h>
#include <windows.h>

enum : uint32_t { kClaimNameCapacity = 128 };

// "Local\" + `name`: the session's own namespace, so that another user's
// session never shares or squats the claim. The callers' names are short
// and of a fixed form; a longer one is cut, never overflowing.
static void sessionName(wchar_t* full, const wchar_t* name) {
  swprintf(full, kClaimNameCapacity, L"Local\\%ls", name);
}

PlatformHandle platformOpenInstallClaim(const wchar_t* name) {
  wchar_t full[kClaimNameCapacity];
  sessionName(full, name);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, full);
  return mutex == nullptr ? kPlatformInvalidHandle : mutex;
}

PlatformClaimWait platformAwaitInstallClaim(PlatformHandle claim, uint32_t milliseconds) {
  switch (WaitForSingleObject(claim, milliseconds)) {
    case WAIT_OBJECT_0:
      return kPlatformClaimTaken;
    case WAIT_ABANDONED:
      return kPlatformClaimAbandoned;
    case WAIT_TIMEOUT:
      return kPlatformClaimBusy;
    default:
      return kPlatformClaimFailed;
  }
}

void platformGiveBackInstallClaim(PlatformHandle claim) { ReleaseMutex(claim); }

volatile uint64_t* platformMapProgressCounter(const wchar_t* name) {
  wchar_t full[kClaimNameCapacity];
  sessionName(full, name);
  HANDLE section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(uint64_t), full);
  if (section == nullptr) return nullptr;
  void* view = MapViewOfFile(section, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(uint64_t));
  // The view keeps the section for as long as the process lives.
  CloseHandle(section);
  return static_cast<volatile uint64_t*>(view);
}
