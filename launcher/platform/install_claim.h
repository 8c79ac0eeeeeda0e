// The claim that one launch holds while it installs a cache directory: a
// named mutex in the session's namespace, and beside it a small named
// section in which the holder publishes how far its decoding has come.
#pragma once

#include <stdint.h>

#include "launcher/platform/handles.h"

// What a wait for the claim ended with.
enum PlatformClaimWait : uint32_t {
  kPlatformClaimTaken,      // this launch holds the claim now
  kPlatformClaimAbandoned,  // held now; its last holder ended without giving it back
  kPlatformClaimBusy,       // another launch still holds it after the wait
  kPlatformClaimFailed,     // the wait itself failed
};

// CreateMutexW(not owned) under "Local\<name>": the same mutex for every
// launch of the session that names it so. kPlatformInvalidHandle on failure.
PlatformHandle platformOpenInstallClaim(const wchar_t* name);

// WaitForSingleObject on the claim for at most `milliseconds`.
PlatformClaimWait platformAwaitInstallClaim(PlatformHandle claim, uint32_t milliseconds);

// ReleaseMutex: the calling thread holds the claim.
void platformGiveBackInstallClaim(PlatformHandle claim);

// A page-file section of one 64-bit counter under "Local\<name>", mapped
// for reading and writing: zero when it was made, shared by every launch
// that maps the same name while any of them keeps it. Null on failure.
volatile uint64_t* platformMapProgressCounter(const wchar_t* name);
