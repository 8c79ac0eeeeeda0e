#include "launcher/cache/record_bytes.h"

#include <stdlib.h>
#include <string.h>

#include "launcher/shared/failure_report.h"
#include "launcher/shared/messages.h"

static void reserve(RecordWriter& writer, uint32_t added) {
  if (writer.size + added <= writer.capacity) return;
  uint32_t capacity = writer.capacity < 65536 ? 65536 : writer.capacity;
  while (capacity < writer.size + added) capacity *= 2;
  uint8_t* grown = static_cast<uint8_t*>(realloc(writer.bytes, capacity));
  if (grown == nullptr) fatalError(kMessageAllocationFailed);
  writer.bytes = grown;
  writer.capacity = capacity;
}

void recordPutBytes(RecordWriter& writer, const void* bytes, uint32_t size) {
  reserve(writer, size);
  memcpy(writer.bytes + writer.size, bytes, size);
  writer.size += size;
}

void recordPutZeros(RecordWriter& writer, uint32_t size) {
  reserve(writer, size);
  memset(writer.bytes + writer.size, 0, size);
  writer.size += size;
}

void recordPut32(RecordWriter& writer, uint32_t value) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  recordPutBytes(writer, bytes, 4);
}

void recordPut64(RecordWriter& writer, uint64_t value) {
  recordPut32(writer, static_cast<uint32_t>(value));
  recordPut32(writer, static_cast<uint32_t>(value >> 32));
}

void recordPutText(RecordWriter& writer, const wchar_t* text) {
  uint32_t units = static_cast<uint32_t>(wcslen(text));
  recordPut32(writer, units);
  // wchar_t is one little-endian UTF-16 unit on this target.
  recordPutBytes(writer, text, units * 2);
}

void recordPatch32(RecordWriter& writer, uint32_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) writer.bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void recordPatchBytes(RecordWriter& writer, uint32_t offset, const void* bytes, uint32_t size) {
  memcpy(writer.bytes + offset, bytes, size);
}

static bool take(RecordReader& reader, uint32_t size) {
  if (reader.failed || reader.size - reader.position < size) {
    reader.failed = true;
    return false;
  }
  return true;
}

uint32_t recordGet32(RecordReader& reader) {
  if (!take(reader, 4)) return 0;
  const uint8_t* at = reader.bytes + reader.position;
  reader.position += 4;
  return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

uint64_t recordGet64(RecordReader& reader) {
  uint64_t low = recordGet32(reader);
  return low | (static_cast<uint64_t>(recordGet32(reader)) << 32);
}

const uint8_t* recordGetText(RecordReader& reader, uint32_t* units) {
  *units = recordGet32(reader);
  if (*units > 0x7FFFFFFFu / 2 || !take(reader, *units * 2)) return nullptr;
  const uint8_t* text = reader.bytes + reader.position;
  reader.position += *units * 2;
  return text;
}

static uint16_t unitAt(const uint8_t* text, uint32_t index) {
  return static_cast<uint16_t>(text[2 * index] | (text[2 * index + 1] << 8));
}

int recordCompareText(const uint8_t* text, uint32_t units, const wchar_t* name) {
  for (uint32_t i = 0;; ++i) {
    uint16_t other = static_cast<uint16_t>(name[i]);
    if (i == units) return other == 0 ? 0 : -1;
    if (other == 0) return 1;
    uint16_t unit = unitAt(text, i);
    if (unit != other) return unit < other ? -1 : 1;
  }
}

bool recordCopyText(const uint8_t* text, uint32_t units, wchar_t* out, uint32_t capacity) {
  if (units + 1 > capacity) return false;
  for (uint32_t i = 0; i < units; ++i) {
    out[i] = static_cast<wchar_t>(unitAt(text, i));
    if (out[i] == L'\0') return false;
  }
  out[units] = L'\0';
  return true;
}
