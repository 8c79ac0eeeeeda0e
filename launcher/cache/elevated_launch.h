// Whether a launch may run the files of a cache directory at all: files
// that every program of the user can change, elevated or not.
#pragma once

// False for an elevated launch, whose program would otherwise run, with
// the rights of an administrator, whatever an unelevated program of the
// same user put into the cache directory; such a launch runs in the
// temporary mode instead, from a fresh private copy. Also false when the
// token cannot be asked (taken as elevated). True otherwise, and under
// Wine, where every process of the user is elevated alike, so that none
// of them gains anything through the cache directory.
bool cachedFilesMayRun();
