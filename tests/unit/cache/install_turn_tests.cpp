// The wait for the turn to install a cache directory, over a scripted claim:
// how each wait ends, that progress keeps a waiter waiting however long it
// takes and that a holder standing still is left after the stall limit, and
// the names that tie launches of one cache directory together.
#include <gtest/gtest.h>

#include <wchar.h>

#include <vector>

#include "launcher/cache/install_turn.h"
#include "launcher/cache/mode_record.h"
#include "launcher/extraction/payload_reader.h"
#include "launcher/platform/install_claim.h"
#include "launcher/platform/system_time.h"

namespace {

// What the other launch does during one slice of the wait.
struct Slice {
  PlatformClaimWait result;
  bool holderMoves;
};

std::vector<Slice> script;
size_t slicesWaited = 0;
uint64_t fakeNow = 0;
uint64_t fakeCounter = 0;
bool claimOpens = true;
int giveBacks = 0;
PlatformHandle const kFakeClaim = reinterpret_cast<PlatformHandle>(0x1234);

}  // namespace

// The platform's claim and clock, replaced: the linker then takes none of
// install_claim.cpp or system_time.cpp.
PlatformHandle platformOpenInstallClaim(const wchar_t*) { return claimOpens ? kFakeClaim : kPlatformInvalidHandle; }

PlatformClaimWait platformAwaitInstallClaim(PlatformHandle, uint32_t milliseconds) {
  fakeNow += static_cast<uint64_t>(milliseconds) * 10000;
  // Past the script's end, the holder stands still and keeps the claim; a
  // waiter that never gives up meets a failed wait in the end.
  Slice slice = slicesWaited < script.size() ? script[slicesWaited] : Slice{kPlatformClaimBusy, false};
  if (slicesWaited > script.size() + 10000) slice.result = kPlatformClaimFailed;
  ++slicesWaited;
  if (slice.holderMoves) fakeCounter += 4096;
  return slice.result;
}

void platformGiveBackInstallClaim(PlatformHandle) { ++giveBacks; }

volatile uint64_t* platformMapProgressCounter(const wchar_t*) { return &fakeCounter; }

uint64_t platformSystemTime() { return fakeNow; }

namespace {

std::vector<Slice> busyThen(size_t busy, bool moving, PlatformClaimWait last) {
  std::vector<Slice> slices(busy, Slice{kPlatformClaimBusy, moving});
  slices.push_back(Slice{last, false});
  return slices;
}

struct TurnCase {
  const char* what;
  bool opens;
  std::vector<Slice> slices;
  InstallTurn turn;
  size_t waits;  // slices waited, 0: not checked
  bool holds;    // whether giveBackInstallTurn gives the claim back
};

TEST(InstallTurn, WaitsOnlyWhileTheHolderMovesAndEndsEachWayItCan) {
  // The stall limit is 10 s: 100 slices of 100 ms.
  const TurnCase cases[] = {
      {"no other launch installs", true, {{kPlatformClaimTaken, false}}, kInstallTurnHeld, 1, true},
      {"the holder moves for 60 s, then gives the claim back", true, busyThen(600, true, kPlatformClaimTaken),
       kInstallTurnHeld, 601, true},
      {"the holder ends without giving it back", true, busyThen(20, true, kPlatformClaimAbandoned),
       kInstallTurnAbandoned, 21, true},
      {"the holder stands still", true, {}, kInstallTurnStalled, 100, false},
      {"the holder moves for 5 s, then stands still", true, busyThen(50, true, kPlatformClaimBusy),
       kInstallTurnStalled, 150, false},
      {"the wait fails", true, {{kPlatformClaimFailed, false}}, kInstallTurnWithoutClaim, 1, false},
      {"the claim cannot be made", false, {}, kInstallTurnWithoutClaim, 0, false},
  };
  wcscpy(cacheMode.cacheDirectory, L"C:\\Users\\u\\AppData\\Local\\kestav-onefile\\app-0123456789abcdef");
  for (const TurnCase& turnCase : cases) {
    script = turnCase.slices;
    slicesWaited = 0;
    fakeCounter = 0;
    claimOpens = turnCase.opens;
    giveBacks = 0;
    payloadDecodeProgress = nullptr;
    EXPECT_EQ(awaitInstallTurn(), turnCase.turn) << turnCase.what;
    if (turnCase.waits != 0 || !turnCase.opens) EXPECT_EQ(slicesWaited, turnCase.waits) << turnCase.what;
    EXPECT_EQ(payloadDecodeProgress, &fakeCounter) << turnCase.what << ": its own decoding is published";
    giveBackInstallTurn();
    giveBackInstallTurn();
    EXPECT_EQ(giveBacks, turnCase.holds ? 1 : 0) << turnCase.what << ": the claim given back once, when held";
  }
  payloadDecodeProgress = nullptr;
}

TEST(InstallTurn, NamesTieEverySpellingOfOneCacheDirectoryAndNoOther) {
  wchar_t claim[kInstallTurnNameCapacity], progress[kInstallTurnNameCapacity];
  wchar_t otherClaim[kInstallTurnNameCapacity], otherProgress[kInstallTurnNameCapacity];
  installTurnNames(L"C:\\Users\\u\\AppData\\Local\\kestav-onefile\\App-0123456789abcdef", claim, progress);
  installTurnNames(L"c:\\users\\U\\appdata\\local\\KESTAV-ONEFILE\\app-0123456789ABCDEF", otherClaim, otherProgress);
  EXPECT_STREQ(claim, otherClaim);
  EXPECT_STREQ(progress, otherProgress);
  EXPECT_STRNE(claim, progress);
  EXPECT_EQ(wcsncmp(claim, L"kestav-onefile-install-", 23), 0);
  EXPECT_EQ(wcschr(claim, L'\\'), nullptr) << "a backslash would name a namespace";
  installTurnNames(L"C:\\Users\\u\\AppData\\Local\\kestav-onefile\\app-0123456789abcdee", otherClaim, otherProgress);
  EXPECT_STRNE(claim, otherClaim) << "another version waits for no one";
}

}  // namespace
