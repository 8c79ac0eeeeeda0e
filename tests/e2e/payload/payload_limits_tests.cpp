// The buffer limits of the extraction that a real file system under Wine can
// hold: the first entry's path and the name. (Wine puts its prefix in front
// of every Linux path, so a 4095-unit path exceeds Linux's limit: that one is
// tested against fake adapters in tests/unit/payload.)
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/harness/launcher_fixture.h"
#include "tests/harness/process_runner.h"
#include "tests/harness/scratch.h"

namespace {

const char kDecodeFailed[] = "Error, couldn't decode attached data.\r\n";

// A relative name of exactly `length` units, in components of at most 200.
std::wstring nameOf(size_t length, const std::wstring& last = L"f") {
  std::wstring name;
  while (name.size() + last.size() < length) {
    size_t left = length - name.size() - last.size() - 1;
    if (left == 0) {
      name += L"n";
      continue;
    }
    name += std::wstring(std::min<size_t>(left, 200), L'n') + L"\\";
  }
  return name + last;
}

class PayloadLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = makeScratchDirectory(L"limits");
    ASSERT_FALSE(base_.empty());
    payloadFile_ = base_ + L"\\payload.zst";
  }
  void TearDown() override { removeTree(base_); }

  // Makes the target directory's parents (the target itself is left to the
  // extraction) and runs the probe.
  ProcessResult extract(const std::wstring& target, const std::vector<PayloadEntry>& entries) {
    for (size_t at = target.find(L'\\', base_.size() + 1); at != std::wstring::npos;
         at = target.find(L'\\', at + 1)) {
      CreateDirectoryW(target.substr(0, at).c_str(), nullptr);
    }
    EXPECT_TRUE(writeFileBytes(payloadFile_, compressFrame(entryStream(entries))));
    return runExtractProbe(target, payloadFile_, true);
  }

  std::wstring base_, payloadFile_;
};

TEST_F(PayloadLimits, FirstEntryPathOf1023UnitsStartsAndOneMoreAborts) {
  std::wstring target = base_ + L"\\t";
  std::wstring name = nameOf(1023 - target.size() - 1);
  ProcessResult fits = extract(target, {{name, "main"}});
  EXPECT_EQ(fits.exitCode, 0u) << fits.standardOutput << fits.standardError;
  EXPECT_EQ(fits.standardOutput, narrow(target + L"\\" + name));
  EXPECT_EQ(readFileBytes(target + L"\\" + name), "main");
  removeTree(target);

  ProcessResult over = extract(target, {{nameOf(1023 - target.size()), "main"}});
  EXPECT_EQ(over.exitCode, 3u);
  EXPECT_FALSE(pathExists(target)) << "nothing created for the first entry";
}

TEST_F(PayloadLimits, NameOver1023UnitsIsDamagedData) {
  std::wstring target = base_ + L"\\t";
  std::wstring name = nameOf(1024, L"sub\\f");
  ProcessResult result = extract(target, {{L"ok.txt", "ok"}, {name, "x"}});
  EXPECT_EQ(result.exitCode, 2u);
  EXPECT_EQ(result.standardOutput, kDecodeFailed);
  EXPECT_EQ(readFileBytes(target + L"\\ok.txt"), "ok");
  EXPECT_EQ(listTree(target), (std::vector<std::wstring>{L"ok.txt"}));
}

}  // namespace
