// A growing byte buffer for the completion record, and reading its fields
// back with every bound checked.
#pragma once

#include <stdint.h>
#include <wchar.h>

struct RecordWriter {
  uint8_t* bytes;
  uint32_t size;
  uint32_t capacity;
};

// Appends; a buffer that cannot grow ends the process through
// fatalError("Error, couldn't allocate memory.").
void recordPut32(RecordWriter& writer, uint32_t value);
void recordPut64(RecordWriter& writer, uint64_t value);
void recordPutBytes(RecordWriter& writer, const void* bytes, uint32_t size);
// A u32 unit count and the units of `text`.
void recordPutText(RecordWriter& writer, const wchar_t* text);
void recordPutZeros(RecordWriter& writer, uint32_t size);
// Overwrites bytes already put, at `offset`.
void recordPatch32(RecordWriter& writer, uint32_t offset, uint32_t value);
void recordPatchBytes(RecordWriter& writer, uint32_t offset, const void* bytes, uint32_t size);

struct RecordReader {
  const uint8_t* bytes;
  uint32_t size;
  uint32_t position;
  bool failed;  // set by the first read past the end; later reads give 0
};

uint32_t recordGet32(RecordReader& reader);
uint64_t recordGet64(RecordReader& reader);
// A text in place: its units start at the returned pointer (unaligned
// little-endian), `*units` of them; null once the reader failed.
const uint8_t* recordGetText(RecordReader& reader, uint32_t* units);

// Compares a text in place with a terminated wide name, as unsigned units:
// <0, 0 or >0.
int recordCompareText(const uint8_t* text, uint32_t units, const wchar_t* name);
// Copies a text in place into `out` (capacity units, terminator included);
// false when it does not fit or holds a zero unit.
bool recordCopyText(const uint8_t* text, uint32_t units, wchar_t* out, uint32_t capacity);
