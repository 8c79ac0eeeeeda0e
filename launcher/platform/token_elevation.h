// Whether the process runs elevated, and whether the system it runs on
// knows elevation at all.
#pragma once

#include <stdint.h>

// GetTokenInformation(TokenElevation) of the process's own token into
// `*elevated`: true for an administrator's full token, the one that a
// program started "as administrator" gets. 0 on success; otherwise the
// system's code of the call that failed, `*elevated` then untouched.
uint32_t platformTokenIsElevated(bool* elevated);

// Whether the process runs under Wine (ntdll exports wine_get_version).
// Wine gives every process of the user the same full token, elevated,
// and has no lesser one: there, an elevated process has no unelevated
// processes of the same user beside it, only programs (Windows or Unix
// ones) with the same rights over its files.
bool platformRunsUnderWine();
