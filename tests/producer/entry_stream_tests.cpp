// The entry stream's bytes, field by field.
#include <gtest/gtest.h>

#include <stdexcept>

#include "producer/host/byte_io.h"
#include "producer/payload/entry_stream.h"

namespace {

std::string bytesOf(const MemorySink& sink) { return std::string(sink.bytes.begin(), sink.bytes.end()); }

TEST(EntryStream, HeaderIsUtf16LeNameZeroUnitAndLittleEndianSize) {
  std::string header = encodeEntryHeader(u"a\\\u00e9\U0001F600", 0x0102030405060708ull);
  std::string expected("a\0\\\0\xe9\0\x3d\xd8\x00\xde\0\0\x08\x07\x06\x05\x04\x03\x02\x01", 20);
  EXPECT_EQ(header, expected);
}

TEST(EntryStream, WritesEntriesThenTheEndMarker) {
  MemorySink sink;
  EntryStreamWriter writer(sink);
  writer.beginEntry(u"x.exe", 3);
  writer.writeData(reinterpret_cast<const uint8_t*>("abc"), 3);
  writer.beginEntry(u"e", 0);  // an empty file: name, eight zero bytes, no data
  writer.finish();
  std::string expected = std::string("x\0.\0e\0x\0e\0\0\0", 12) + std::string("\3\0\0\0\0\0\0\0", 8) + "abc" +
                         std::string("e\0\0\0", 4) + std::string(8, '\0') + std::string(2, '\0');
  EXPECT_EQ(bytesOf(sink), expected);
  EXPECT_EQ(writer.bytesWritten(), expected.size());
}

TEST(EntryStream, DataMayArriveInPieces) {
  MemorySink whole, pieces;
  EntryStreamWriter a(whole), b(pieces);
  a.beginEntry(u"f", 5);
  a.writeData(reinterpret_cast<const uint8_t*>("hello"), 5);
  a.finish();
  b.beginEntry(u"f", 5);
  b.writeData(reinterpret_cast<const uint8_t*>("he"), 2);
  b.writeData(reinterpret_cast<const uint8_t*>("llo"), 3);
  b.finish();
  EXPECT_EQ(bytesOf(whole), bytesOf(pieces));
}

TEST(EntryStream, RefusesWhatWouldBreakTheFormat) {
  MemorySink sink;
  EntryStreamWriter writer(sink);
  EXPECT_THROW(writer.beginEntry(u"", 0), std::logic_error);  // would read as the end marker
  EXPECT_THROW(writer.beginEntry(std::u16string(u"a\0b", 3), 0), std::logic_error);
  writer.beginEntry(u"f", 2);
  EXPECT_THROW(writer.writeData(reinterpret_cast<const uint8_t*>("abc"), 3), std::logic_error);
  EXPECT_THROW(writer.finish(), std::logic_error);  // two bytes still owed
  EXPECT_THROW(writer.beginEntry(u"g", 0), std::logic_error);
}

}  // namespace
