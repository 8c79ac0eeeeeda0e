// One install of a cache directory at a time: a launch that finds T
// incomplete takes its turn to install it, waiting while another launch of
// the session installs the same T and keeps making progress.
#pragma once

#include <stdint.h>

enum InstallTurn : uint32_t {
  kInstallTurnHeld,          // this launch holds the claim (perhaps after another launch installed T)
  kInstallTurnAbandoned,     // held too; the last holder ended without giving it back
  kInstallTurnStalled,       // the holder stood still: install beside it, without the claim
  kInstallTurnWithoutClaim,  // the system gave no claim: install as if alone
};

// Takes this launch's turn to install T: the session's named mutex for T
// (launcher/platform/install_claim.h), which the system gives to one
// waiter at a time and hands on, abandoned, when its holder ends in any
// way. While another launch holds it, the wait goes on only while that
// launch's published decoding position keeps moving; once it has stood
// still for kInstallStallLimit, the holder is taken for stuck and this
// launch installs beside it, as every launch did before the claim. Each
// slice of the wait is a step of the main thread (launcher/shared/launch_halt.h):
// a console event's clean-up ends the launch while it waits. From the
// return on, this launch's decoding position is published to the others.
// Whatever the result, the caller checks T again before installing: the
// launch that installed T may have given the turn back between this
// launch's first check and its wait.
InstallTurn awaitInstallTurn();

// Gives the turn back, when this launch holds it; nothing otherwise. The
// end of the process gives it back too.
void giveBackInstallTurn();

// The mutex's and the progress section's names for the cache directory
// `cacheDirectory`: "kestav-onefile-install-" and "kestav-onefile-progress-"
// followed by 16 hexadecimal digits of a hash of its path, letters folded
// to lower case, so that every spelling of one T meets under one name.
// Each buffer holds kInstallTurnNameCapacity units.
enum : uint32_t { kInstallTurnNameCapacity = 64 };
void installTurnNames(const wchar_t* cacheDirectory, wchar_t* claimName, wchar_t* progressName);
