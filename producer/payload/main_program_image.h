// The main program inside a payload resource, as far as attach looks at it:
// the first entry's headers and resource section, decoded from the
// resource and kept in memory, so that attach can give the output what pack
// gives it from the main program's file (its subsystem, icon, version
// information and execution level) without holding the whole program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "producer/host/byte_io.h"

struct PayloadMainProgram {
  // The first entry's bytes where kept; a read elsewhere throws
  // ProducerError. Null when the resource holds no payload or its first
  // entry is no PE image.
  std::unique_ptr<ByteSource> image;
  std::string label;  // "RESOURCE: NAME", for messages
  std::vector<std::string> warnings;
};

// Reads the payload resource `resource` (named `label`) up to the end of
// its first entry's resource section. A resource that does not begin with
// the payload's signature gives no image and no warning; one that does but
// cannot be decoded gives a warning.
PayloadMainProgram readPayloadMainProgram(const ByteSource& resource, const std::string& label);
