// The path of the running packer itself.
#pragma once

#include <string>

// The running packer's own path (/proc/self/exe, GetModuleFileName); empty
// when it cannot be found.
std::string ownExecutablePath();
