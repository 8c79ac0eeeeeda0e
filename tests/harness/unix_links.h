// Symbolic links made and removed from the Linux side of Wine: /bin/ln and
// /bin/rm, started as processes (Wine starts Unix programs as well). Wine's
// CreateSymbolicLinkW makes nothing, and no Win32 call under Wine removes a
// link to a directory without following it.
#pragma once

#include <string>

// The Unix path of a Windows path (Wine's wine_get_unix_file_name); empty
// when there is none.
std::string unixPathOf(const std::wstring& windowsPath);

// ln -s DESTINATION LINK: `destination` is taken as a Windows path and
// written into the link as its Unix path, whether or not it exists.
bool makeUnixSymbolicLink(const std::wstring& destination, const std::wstring& link);

// rm -f LINK: the link alone, never what it leads to.
bool removeUnixLink(const std::wstring& link);
