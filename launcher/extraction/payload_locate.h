// Finding the attached payload in the running executable.
#pragma once

#include <stdint.h>

// The compressed region of the attached payload: everything after the
// three-byte signature, read in place from the executable's own resource.
struct PayloadRegion {
  const uint8_t* bytes;
  uint64_t size;
};

// Finds resource RT_RCDATA 27 of the running executable and checks that it
// begins with "QVH". Returns the N - 3 bytes after the signature. A missing,
// unloadable or too short resource, or a wrong signature, ends the process
// through fatalError with "Error, couldn't find attached data header.".
PayloadRegion locateAttachedPayload();
