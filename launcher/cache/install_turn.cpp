#include "launcher/cache/install_turn.h"

#include <stdio.h>
#include <wchar.h>
#include <wctype.h>

#include "launcher/cache/mode_record.h"
#include "launcher/extraction/payload_reader.h"
#include "launcher/shared/launch_halt.h"
#include "launcher/platform/install_claim.h"
#include "launcher/platform/system_time.h"

enum : uint64_t {
  // One slice of the wait, in milliseconds: the longest a console event's
  // clean-up waits for the waiting step, and how often progress is read.
  kInstallWaitSlice = 100,
  // How long the holder's decoding position may stand still, in 100-ns
  // units of the system time, before the holder is taken for stuck. Its
  // decoding waits on its writers, so a holder whose disk is slow (a
  // scanner opening each new file) still moves within this.
  kInstallStallLimit = 10ull * 1000 * 10000,
};

static PlatformHandle installClaim = kPlatformInvalidHandle;
static bool installClaimHeld = false;

void installTurnNames(const wchar_t* cacheDirectory, wchar_t* claimName, wchar_t* progressName) {
  // FNV-1a over the folded UTF-16 units.
  uint64_t hash = 14695981039346656037ull;
  for (const wchar_t* unit = cacheDirectory; *unit != L'\0'; ++unit) {
    hash ^= static_cast<uint64_t>(static_cast<uint16_t>(towlower(*unit)));
    hash *= 1099511628211ull;
  }
  unsigned long long digits = hash;
  swprintf(claimName, kInstallTurnNameCapacity, L"kestav-onefile-install-%016llx", digits);
  swprintf(progressName, kInstallTurnNameCapacity, L"kestav-onefile-progress-%016llx", digits);
}

// One slice of the wait, as a step: once a console event's clean-up has
// begun, none follows and the event ends the process.
static PlatformClaimWait awaitSlice() {
  if (!launchHaltBeginStep()) launchHaltAwaitEnd();
  PlatformClaimWait result = platformAwaitInstallClaim(installClaim, kInstallWaitSlice);
  launchHaltEndStep();
  return result;
}

// Waits for the claim while the holder's position keeps moving.
static InstallTurn awaitClaim(volatile uint64_t* progress) {
  uint64_t seen = progress == nullptr ? 0 : *progress;
  uint64_t lastMove = platformSystemTime();
  for (;;) {
    PlatformClaimWait result = awaitSlice();
    if (result == kPlatformClaimTaken || result == kPlatformClaimAbandoned) {
      installClaimHeld = true;
      return result == kPlatformClaimTaken ? kInstallTurnHeld : kInstallTurnAbandoned;
    }
    if (result == kPlatformClaimFailed) return kInstallTurnWithoutClaim;
    uint64_t now = platformSystemTime();
    uint64_t position = progress == nullptr ? 0 : *progress;
    if (position != seen) {
      seen = position;
      lastMove = now;
    } else if (now - lastMove >= kInstallStallLimit) {
      return kInstallTurnStalled;
    }
  }
}

InstallTurn awaitInstallTurn() {
  wchar_t claimName[kInstallTurnNameCapacity];
  wchar_t progressName[kInstallTurnNameCapacity];
  installTurnNames(cacheMode.cacheDirectory, claimName, progressName);
  volatile uint64_t* progress = platformMapProgressCounter(progressName);
  installClaim = platformOpenInstallClaim(claimName);
  InstallTurn turn = installClaim == kPlatformInvalidHandle ? kInstallTurnWithoutClaim : awaitClaim(progress);
  // Whoever installs now shows the waiting launches that it moves.
  payloadDecodeProgress = progress;
  return turn;
}

void giveBackInstallTurn() {
  if (!installClaimHeld) return;
  installClaimHeld = false;
  platformGiveBackInstallClaim(installClaim);
}
