// Checks of the files that a walk found, before anything is written: that
// the main program is one the launcher can start, and which files are
// packed executables themselves.
#pragma once

#include <string>
#include <vector>

#include "producer/host/byte_io.h"
#include "producer/payload/folder_walk.h"
#include "producer/pe/image.h"

// The headers of the main program (the first entry). Throws ProducerError
// naming it and the reason when it is not a Windows program that the
// launcher can start (pe/program_image.h): not a PE image, a DLL, an ARM64
// program, ... `chosenByDefault` adds how it was chosen to the message.
PeImage checkMainProgram(const FolderContents& contents, bool chosenByDefault);

// Whether the file is a packed executable: a PE image whose resource
// RT_RCDATA 27 begins with the payload signature.
bool isPackedExecutable(const ByteSource& file);

// One warning for each file of `contents` that is a packed executable (an
// earlier output, most likely), which is then packed as an ordinary file.
std::vector<std::string> packedExecutableWarnings(const FolderContents& contents);
