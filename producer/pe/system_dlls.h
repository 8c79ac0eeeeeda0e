// Whether Windows supplies a DLL itself, so that an application need not
// carry it: the names of windows_system_dlls.inc, and the API sets.
#pragma once

#include <string>

// True for a name (any letter case, with or without a directory) of a DLL
// that every supported Windows has in its system folder, and for the API
// sets "api-ms-win-*" and "ext-ms-*", which the loader resolves itself.
bool isWindowsSystemDll(const std::string& name);

// True for a DLL (any letter case, with or without a directory) that a
// Microsoft Visual C++ Redistributable installs system-wide: vcruntime*,
// msvcp*, msvcr*, vcomp* and concrt*. Such a DLL is on many computers but
// not on every one; a program finds it either installed or packed beside it.
// The Universal C Runtime (ucrtbase.dll, api-ms-win-crt-*), which the
// redistributable installs on older systems, is part of every supported
// Windows and counts as a system DLL.
bool isRedistributableDll(const std::string& name);
