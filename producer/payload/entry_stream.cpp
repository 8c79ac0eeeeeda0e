#include "producer/payload/entry_stream.h"

#include <stdexcept>

std::string encodeEntryHeader(const std::u16string& name, uint64_t size) {
  std::string bytes;
  bytes.reserve(2 * name.size() + 10);
  for (char16_t unit : name) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  bytes.append(2, '\0');
  for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
  return bytes;
}

void EntryStreamWriter::emit(const uint8_t* data, size_t size) {
  out_.write(data, size);
  written_ += size;
}

void EntryStreamWriter::beginEntry(const std::u16string& name, uint64_t size) {
  if (finished_ || remaining_ != 0) throw std::logic_error("entry stream: previous entry incomplete");
  if (name.empty() || name.find(u'\0') != std::u16string::npos) {
    throw std::logic_error("entry stream: a name must be non-empty and hold no zero unit");
  }
  std::string header = encodeEntryHeader(name, size);
  emit(reinterpret_cast<const uint8_t*>(header.data()), header.size());
  remaining_ = size;
}

void EntryStreamWriter::writeData(const uint8_t* data, size_t size) {
  if (size > remaining_) throw std::logic_error("entry stream: more data than the entry declared");
  remaining_ -= size;
  emit(data, size);
}

void EntryStreamWriter::finish() {
  if (finished_ || remaining_ != 0) throw std::logic_error("entry stream: last entry incomplete");
  static const uint8_t kEndMarker[2] = {0, 0};
  emit(kEndMarker, sizeof kEndMarker);
  finished_ = true;
}
