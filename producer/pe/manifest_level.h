// The execution level in an application manifest (RT_MANIFEST 1): the
// level and uiAccess attributes of its requestedExecutionLevel element,
// read from a manifest that may come from anywhere and written into
// another one without touching anything else in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
  kResourceManifest = 24,  // RT_MANIFEST
  kProcessManifestId = 1,  // CREATEPROCESS_MANIFEST_RESOURCE_ID, read when the program starts
};

struct ExecutionLevel {
  std::string level = "asInvoker";  // one of executionLevels()
  std::string uiAccess = "false";   // "true" or "false"
  bool operator==(const ExecutionLevel& other) const {
    return level == other.level && uiAccess == other.uiAccess;
  }
};

// asInvoker, highestAvailable, requireAdministrator.
const std::vector<std::string>& executionLevels();

// The first requestedExecutionLevel element of `manifest` (UTF-8, or UTF-16
// with its byte order mark) that is not inside a comment, a CDATA section
// or a processing instruction. True when there is one and both values are
// from their allowed sets (a missing uiAccess is "false"); false with
// `problem` empty when there is none, and with `problem` saying which value
// is not allowed otherwise. Nothing else of the manifest is taken.
bool readExecutionLevel(const std::vector<uint8_t>& manifest, ExecutionLevel& level, std::string& problem);

// `manifest` with `level`: the values of its requestedExecutionLevel
// element replaced (or the element added before the end of its assembly);
// every other byte stays. An empty `manifest` gives a minimal one. Throws
// ProducerError "LABEL: ..." for a manifest that is not UTF-8 or has no
// assembly element to hold the level.
std::vector<uint8_t> withExecutionLevel(const std::vector<uint8_t>& manifest, const ExecutionLevel& level,
                                        const std::string& label);
