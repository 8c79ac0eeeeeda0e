// The system's own texts, as the launcher's messages quote them.
#pragma once

#include <windows.h>

#include <string>

// FormatMessageA's US-English text for `code`, with its own line break; ""
// (and *found false, when given) when the system has none.
std::string systemText(DWORD code, bool* found = nullptr);

// `text` as the C runtime's text mode writes it: every line feed as CR LF.
std::string inTextMode(const std::string& text);
