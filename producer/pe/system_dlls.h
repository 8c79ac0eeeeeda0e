// Whether Windows supplies a DLL itself, so that an application need not
// carry it: the names of windows_system_dlls.inc, and the API sets.
#pragma once

#include <string>

// True for a name (any letter case, with or without a directory) of a DLL
// that every supported Windows has in its system folder, and for the API
// sets "api-ms-win-*" and "ext-ms-*", which the loader resolves itself.
bool isWindowsSystemDll(const std::string& name);
