// The temporary mode's launch: extract into a fresh private directory,
// run the child, delete the directory. The launch sequence of an
// executable without a cached mode, and of a cached one that cannot, or
// must not, use its cache directory.
#pragma once

#include <stdint.h>

// targetDirectory = the expansion of the stub's path template; one that
// cannot be expanded ends the process with the template quoted.
void expandTemporaryTarget();

// Extracts into targetDirectory, runs the child, waits for it and deletes
// the directory; returns the child's exit status. The console handler must
// be registered already. Every failure ends the process where it is found.
uint32_t runTemporaryLaunch();
