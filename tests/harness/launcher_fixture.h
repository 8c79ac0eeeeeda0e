// Building launcher executables for tests: entry streams, real zstd frames,
// payload resources (well-formed or not), and a copy of the stub that carries
// any given bytes as its RT_RCDATA 27 resource.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "tests/harness/process_runner.h"

struct PayloadEntry {
  std::wstring name;  // relative path, backslash-separated
  std::string data;
};

// The entry stream: for each entry its UTF-16LE name and a zero unit, its
// size as 8 bytes little-endian and its data; then the end marker.
std::string entryStream(const std::vector<PayloadEntry>& entries);

// The encodings of the stream's fields, for tests that build streams by hand
// (truncated, with bytes after the end marker, and so on).
std::string encodeName(const std::wstring& name);  // units and the zero unit
std::string encodeSize(uint64_t size);             // 8 bytes little-endian

struct FrameOptions {
  int level = 3;
  int windowLog = 27;
  bool contentSize = false;  // declare the content size in the header
  bool checksum = false;     // append a content checksum
};

// One zstd frame holding `content`, made by the real zstd library. With the
// defaults the frame header is what the packer writes with --no-checksum:
// descriptor byte 0x00, window descriptor 0x88; with `checksum` it is the
// packer's default, descriptor 0x04.
std::string compressFrame(const std::string& content, const FrameOptions& options = {});

// A skippable frame (magic 0x184D2A50 + variant) with the given user data.
std::string skippableFrame(const std::string& userData, unsigned variant = 0);

// The resource: "QVH", the compressed bytes, and the 8-byte trailer holding
// the count of bytes before it.
std::string payloadResource(const std::string& compressed);

// The three steps together, for a well-formed payload.
std::string payloadFor(const std::vector<PayloadEntry>& entries);

// Copies `stub` to `output` and, unless `resource` is null, writes the bytes
// as resource RT_RCDATA 27, neutral language. False on any failure.
bool writeExecutableWithResource(const std::wstring& stub, const std::wstring& output,
                                 const std::string* resource);

// The directory of the running test executable (the build's bin/), and the
// launcher stub that the build put there.
std::wstring binaryDirectory();
std::wstring stubPath();

// Runs extract_probe.exe: the launcher's extraction of the compressed
// region in `compressedFile` below `target` (which it makes), with the
// first entry's path on standard output when `printFirstEntryPath`.
ProcessResult runExtractProbe(const std::wstring& target, const std::wstring& compressedFile,
                              bool printFirstEntryPath = false);
