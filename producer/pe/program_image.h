// Whether a PE image is a program that the launcher can start as the main
// program of a packed executable.
#pragma once

#include <string>

#include "producer/pe/image.h"

// "" when `image` is an executable image (not a DLL) for x64 or 32-bit x86
// (which x64 Windows runs), for the Windows GUI or console subsystem;
// otherwise what it is instead. An ARM64 program is refused: the launcher is
// an x64 program, meant for x64 Windows, which cannot run ARM64 code.
std::string startableProgramProblem(const PeImage& image);
