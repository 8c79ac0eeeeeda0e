// The head of a completion record read from bytes: the versions it reads,
// the executable's path of the newer one, and the rule that confines the
// main program's name (and every other name) to the cache directory.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "launcher/cache/completion_head.h"
#include "format/cache_format.h"

namespace {

const char kDigest[] = "0123456789abcdef";

void put32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void putText(std::vector<uint8_t>& bytes, const std::wstring& text) {
  put32(bytes, static_cast<uint32_t>(text.size()));
  for (wchar_t unit : text) {
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
}

// A record's head as the launcher writes it, then one empty top block.
std::vector<uint8_t> recordHead(uint32_t version, const std::wstring& main, const std::wstring* executable) {
  std::vector<uint8_t> bytes(kCompletionMagic, kCompletionMagic + sizeof kCompletionMagic);
  put32(bytes, version);
  bytes.insert(bytes.end(), kDigest, kDigest + kCacheDigestChars);
  put32(bytes, 1);
  put32(bytes, 0);
  putText(bytes, main);
  if (executable != nullptr) putText(bytes, *executable);
  putText(bytes, L"");
  put32(bytes, 0);
  return bytes;
}

bool readHead(const std::vector<uint8_t>& bytes, CompletionHead& head) {
  RecordReader reader = {bytes.data(), static_cast<uint32_t>(bytes.size()), 0, false};
  return readCompletionHead(reader, head);
}

const std::wstring kExecutable = L"C:\\Program Files\\Product\\MyApp.exe";

TEST(CompletionHead, ReadsTheExecutablesPathOfTheCurrentVersion) {
  std::vector<uint8_t> bytes = recordHead(kCompletionVersion, L"bin\\app.exe", &kExecutable);
  CompletionHead head;
  ASSERT_TRUE(readHead(bytes, head));
  EXPECT_EQ(head.version, kCompletionVersion);
  EXPECT_EQ(memcmp(head.digest, kDigest, kCacheDigestChars), 0);
  EXPECT_EQ(head.blockCount, 1u);
  EXPECT_EQ(std::wstring(head.mainName), L"bin\\app.exe");
  EXPECT_EQ(std::wstring(head.executablePath), kExecutable);
  // The reader is left at the first block: its empty name's count.
  RecordReader reader = {bytes.data(), static_cast<uint32_t>(bytes.size()), 0, false};
  ASSERT_TRUE(readCompletionHead(reader, head));
  EXPECT_EQ(reader.position, bytes.size() - 8);
}

TEST(CompletionHead, ReadsARecordOfTheEarlierVersionWithoutAPath) {
  std::vector<uint8_t> bytes = recordHead(kCompletionVersionWithoutExecutable, L"app.exe", nullptr);
  CompletionHead head;
  ASSERT_TRUE(readHead(bytes, head));
  EXPECT_EQ(head.version, kCompletionVersionWithoutExecutable);
  EXPECT_EQ(std::wstring(head.mainName), L"app.exe");
  EXPECT_EQ(std::wstring(head.executablePath), L"");
}

TEST(CompletionHead, RefusesOtherKindsVersionsAndCutRecords) {
  std::vector<uint8_t> good = recordHead(kCompletionVersion, L"app.exe", &kExecutable);
  CompletionHead head;
  std::vector<uint8_t> magic = good;
  magic[0] ^= 1;
  EXPECT_FALSE(readHead(magic, head));
  EXPECT_FALSE(readHead(recordHead(kCompletionVersion + 1, L"app.exe", &kExecutable), head));
  EXPECT_FALSE(readHead(recordHead(0, L"app.exe", &kExecutable), head));
  // The current version without its path: the first block's fields are
  // read as the path, an empty one.
  EXPECT_FALSE(readHead(recordHead(kCompletionVersion, L"app.exe", nullptr), head));
  const std::wstring empty;
  EXPECT_FALSE(readHead(recordHead(kCompletionVersion, L"app.exe", &empty), head));
  // Cut anywhere inside the head: in the fixed fields, the main name, the path.
  size_t headSize = good.size() - 8;
  for (size_t size : {size_t{0}, size_t{kCompletionHeaderSize - 1}, size_t{kCompletionHeaderSize + 5},
                      headSize - 2}) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + size);
    EXPECT_FALSE(readHead(cut, head)) << size;
  }
  // A zero unit inside a name.
  EXPECT_FALSE(readHead(recordHead(kCompletionVersion, std::wstring(L"app\0.exe", 8), &kExecutable), head));
}

TEST(CompletionHead, ConfinesTheMainProgramsName) {
  struct Case {
    const wchar_t* name;
    bool confined;
  };
  const Case cases[] = {
      {L"app.exe", true},
      {L"bin\\app.exe", true},
      {L"bin/app.exe", true},
      {L"..app\\a..b.exe", true},
      {L"console\\nul_.exe", true},
      {L"..\\elsewhere\\evil.exe", false},
      {L"bin/../../elsewhere/evil.exe", false},
      {L"bin\\..", false},
      {L"C:\\Windows\\evil.exe", false},
      {L"C:evil.exe", false},
      {L"app.exe:stream", false},
      {L"NUL", false},
      {L"bin\\con.exe", false},
      {L"bin\\COM1 .log", false},
      {L"\\app.exe", false},
      {L"/app.exe", false},
      {L"\\\\server\\share\\evil.exe", false},
      {L"", false},
  };
  for (const Case& test : cases) {
    CompletionHead head;
    EXPECT_EQ(readHead(recordHead(kCompletionVersion, test.name, &kExecutable), head), test.confined) << test.name;
  }
}

TEST(CompletionHead, TheNameRuleLetsTheDirectoryItselfPass) {
  EXPECT_TRUE(completionNameIsConfined(L""));
  EXPECT_TRUE(completionNameIsConfined(L"data\\deep"));
  EXPECT_FALSE(completionNameIsConfined(L"data\\..\\.."));
  EXPECT_FALSE(completionNameIsConfined(L"\\data"));
}

}  // namespace
