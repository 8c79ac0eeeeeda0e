// Reading the start of an open file.
#pragma once

#include <stdint.h>

#include "launcher/platform/handles.h"

// ReadFile from the current position (the start, for a file just opened)
// into `buffer`: up to `capacity` bytes, fewer when the file is shorter.
// `*size` is the number read. False when the read fails.
bool platformReadFilePrefix(PlatformHandle file, uint8_t* buffer, uint32_t capacity, uint32_t* size);
