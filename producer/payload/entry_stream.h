// The entry stream: for each file its name (UTF-16LE units and a zero
// unit), its size (8 bytes little-endian) and its content; then the end
// marker, a single zero unit.
#pragma once

#include <cstdint>
#include <string>

#include "producer/host/byte_io.h"

// The bytes in front of an entry's data: the encoded name and size.
std::string encodeEntryHeader(const std::u16string& name, uint64_t size);

// Writes an entry stream to `out`, checking that every entry receives
// exactly the data its header declared (a logic_error otherwise: a file that
// changed while it was read is caught by the caller before that).
class EntryStreamWriter {
 public:
  explicit EntryStreamWriter(ByteSink& out) : out_(out) {}
  // Starts an entry; `name` must be non-empty and hold no zero unit.
  void beginEntry(const std::u16string& name, uint64_t size);
  void writeData(const uint8_t* data, size_t size);
  // Writes the end marker after the last entry.
  void finish();
  uint64_t bytesWritten() const { return written_; }

 private:
  void emit(const uint8_t* data, size_t size);
  ByteSink& out_;
  uint64_t remaining_ = 0;
  uint64_t written_ = 0;
  bool finished_ = false;
};
