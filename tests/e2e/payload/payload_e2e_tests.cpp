// The real launcher, carrying real payloads, run with TMP and TEMP pointing
// at a private directory. The first entries here are no programs, so the
// start of the child that follows extraction fails, and a failed start
// leaves the target directory, TEMP\onefile_<pid>_<time>, on disk: every
// extracted byte is compared with what went in.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/harness/launcher_fixture.h"
#include "tests/harness/process_runner.h"
#include "tests/harness/scratch.h"

namespace {

const char kDecodeFailed[] = "Error, couldn't decode attached data.\r\n";
const char kLaunchFailedPrefix[] = "Error, couldn't launch child ([Error ";

// Bytes of a mix that compresses somewhat: runs of text and noise.
std::string mixedBytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    bytes[i] = (i / 4096) % 2 ? static_cast<char>(state) : static_cast<char>('a' + (state % 8));
  }
  return bytes;
}

// Scratch directories of the running test, removed when it passes and kept
// for inspection when it fails.
std::vector<std::wstring> scratchDirectories;

class PayloadExtraction : public ::testing::Test {
 protected:
  void TearDown() override {
    if (!HasFailure()) {
      for (const std::wstring& directory : scratchDirectories) removeTree(directory);
    }
    scratchDirectories.clear();
  }
};

struct Launch {
  ProcessResult result;
  std::wstring scratch;  // holds app.exe and tmp\ and nothing else
  std::wstring temp;     // TMP and TEMP of the launcher
  std::wstring target;   // temp\onefile_<pid>_<digits>, empty when absent
  std::vector<std::wstring> tempEntries;  // top-level entries of temp
};

Launch launchWith(const std::string& resource) {
  Launch launch;
  launch.scratch = makeScratchDirectory(L"payload-e2e");
  scratchDirectories.push_back(launch.scratch);
  std::wstring exe = launch.scratch + L"\\app.exe";
  EXPECT_TRUE(writeExecutableWithResource(stubPath(), exe, &resource));
  launch.temp = launch.scratch + L"\\tmp";
  EXPECT_TRUE(CreateDirectoryW(launch.temp.c_str(), nullptr));
  ProcessRun run;
  run.application = exe;
  run.commandLine = L"app.exe";
  run.setEnvironment = {{L"TMP", launch.temp}, {L"TEMP", launch.temp}};
  launch.result = runProcess(run);
  EXPECT_TRUE(launch.result.started) << "start error " << launch.result.startError;
  std::wstring prefix = L"onefile_" + std::to_wstring(launch.result.processId) + L"_";
  for (const std::wstring& entry : listTree(launch.temp)) {
    if (std::count(entry.begin(), entry.end(), L'\\') > 1 ||
        (entry.find(L'\\') != std::wstring::npos && entry.back() != L'\\')) {
      continue;
    }
    launch.tempEntries.push_back(entry);
    if (entry.rfind(prefix, 0) != 0 || entry.back() != L'\\') continue;
    std::wstring digits = entry.substr(prefix.size(), entry.size() - prefix.size() - 1);
    if (digits.size() >= 17 &&
        digits.find_first_not_of(L"0123456789") == std::wstring::npos) {
      launch.target = launch.temp + L"\\" + entry.substr(0, entry.size() - 1);
    }
  }
  return launch;
}

Launch launchEntries(const std::vector<PayloadEntry>& entries) {
  return launchWith(payloadFor(entries));
}

// Every file and directory that the entries imply, as listTree gives them.
std::vector<std::wstring> expectedTree(const std::vector<PayloadEntry>& entries) {
  std::set<std::wstring> paths;
  for (const PayloadEntry& entry : entries) {
    paths.insert(entry.name);
    for (size_t at = entry.name.find(L'\\'); at != std::wstring::npos;
         at = entry.name.find(L'\\', at + 1)) {
      paths.insert(entry.name.substr(0, at + 1));
    }
  }
  return {paths.begin(), paths.end()};
}

// The extraction is complete and exact: the tree holds just the entries
// (the last content of a repeated name) and the run ended cleanly.
void expectExtracted(const Launch& launch, const std::vector<PayloadEntry>& entries) {
  EXPECT_EQ(launch.result.exitCode, 2u) << launch.result.standardOutput
                                        << launch.result.standardError;
  EXPECT_EQ(launch.result.standardOutput, "");
  EXPECT_EQ(launch.result.standardError.rfind(kLaunchFailedPrefix, 0), 0u)
      << launch.result.standardError;
  ASSERT_FALSE(launch.target.empty()) << "no target directory in " << narrow(launch.temp);
  EXPECT_EQ(launch.tempEntries.size(), 1u);
  std::vector<std::wstring> tree = listTree(launch.target);
  EXPECT_EQ(tree, expectedTree(entries));
  for (size_t i = 0; i < entries.size(); ++i) {
    bool laterSameName = false;
    for (size_t j = i + 1; j < entries.size(); ++j) laterSameName |= entries[j].name == entries[i].name;
    if (laterSameName) continue;
    std::string bytes = readFileBytes(launch.target + L"\\" + entries[i].name);
    EXPECT_EQ(bytes.size(), entries[i].data.size()) << narrow(entries[i].name);
    EXPECT_TRUE(bytes == entries[i].data) << narrow(entries[i].name);
  }
}

void expectDecodeFailure(const Launch& launch) {
  EXPECT_EQ(launch.result.exitCode, 2u);
  EXPECT_EQ(launch.result.standardOutput, kDecodeFailed);
  EXPECT_EQ(launch.result.standardError, "");
}

TEST_F(PayloadExtraction, SizesAroundTheChunkAndSeveralMegabytesInNestedDirectories) {
  std::vector<PayloadEntry> entries = {
      {L"app.exe", mixedBytes(1000, 1)},
      {L"empty.dat", ""},
      {L"chunk\\minus1.bin", mixedBytes(32767, 2)},
      {L"chunk\\exact.bin", mixedBytes(32768, 3)},
      {L"chunk\\plus1.bin", mixedBytes(32769, 4)},
      {L"chunk\\two.bin", mixedBytes(65536, 5)},
      {L"deep\\er\\and\\deeper\\big.bin", mixedBytes(6 * 1024 * 1024 + 13, 6)},
      {L"deep\\shallow.txt", "s"},
      {L"lib\\pkg\\m.dat", mixedBytes(300000, 7)},
  };
  expectExtracted(launchEntries(entries), entries);
}

TEST_F(PayloadExtraction, NamesBeyondAscii) {
  std::vector<PayloadEntry> entries = {
      {L"app.exe", "main"},
      {L"caf\u00e9\\\u00f1and\u00fa.txt", "latin-1"},
      {L"\u0434\u0430\u043d\u043d\u044b\u0435\\\u0444\u0430\u0439\u043b.txt", "cyrillic"},
      {L"\u6570\u636e\\\u6587\u4ef6.bin", "cjk"},
      {L"astral\\\U0001F600.txt", "surrogate pair"},
  };
  expectExtracted(launchEntries(entries), entries);
}

TEST_F(PayloadExtraction, NameOf1023Units) {
  // Linux limits one component to 255 bytes: five components of 200 units,
  // their separators and a file name make 1023 units.
  std::wstring name;
  for (int i = 0; i < 5; ++i) name += std::wstring(200, static_cast<wchar_t>(L'a' + i)) + L"\\";
  name += std::wstring(1023 - name.size(), L'f');
  ASSERT_EQ(name.size(), 1023u);
  std::vector<PayloadEntry> entries = {{L"app.exe", "main"}, {name, "long name"}};
  expectExtracted(launchEntries(entries), entries);
}

TEST_F(PayloadExtraction, RepeatedNameKeepsTheLaterContent) {
  std::vector<PayloadEntry> entries = {
      {L"app.exe", mixedBytes(70000, 8)},
      {L"x\\y.txt", "first and longer content"},
      {L"x\\y.txt", "second"},
      {L"app.exe", "later main"},
  };
  Launch launch = launchEntries(entries);
  expectExtracted(launch, entries);
  EXPECT_EQ(readFileBytes(launch.target + L"\\app.exe"), "later main");
  EXPECT_EQ(readFileBytes(launch.target + L"\\x\\y.txt"), "second");
}

TEST_F(PayloadExtraction, EndMarkerAloneCreatesNothing) {
  Launch launch = launchEntries({});
  EXPECT_EQ(launch.result.exitCode, 2u);  // no first entry to start
  EXPECT_EQ(launch.result.standardOutput, "");
  EXPECT_EQ(launch.result.standardError.rfind(kLaunchFailedPrefix, 0), 0u)
      << launch.result.standardError;
  EXPECT_TRUE(launch.tempEntries.empty());
}

TEST_F(PayloadExtraction, FramesInARowAndBytesAfterTheEndMarker) {
  std::vector<PayloadEntry> entries = {{L"app.exe", mixedBytes(200000, 9)},
                                       {L"d\\f.bin", mixedBytes(50000, 10)}};
  std::string stream = entryStream(entries) + "bytes after the end marker, never read";
  size_t split = encodeName(L"app.exe").size() + 3;  // inside the first size field
  FrameOptions checked;
  checked.checksum = true;
  std::string compressed = compressFrame(stream.substr(0, split)) + skippableFrame("skip me") +
                           compressFrame(stream.substr(split), checked) + "trailing junk";
  expectExtracted(launchWith(payloadResource(compressed)), entries);
}

TEST_F(PayloadExtraction, ChecksumVerifiedWhenPresent) {
  std::vector<PayloadEntry> entries = {{L"app.exe", mixedBytes(40000, 11)}};
  FrameOptions checked;
  checked.checksum = true;
  std::string frame = compressFrame(entryStream(entries), checked);
  expectExtracted(launchWith(payloadResource(frame)), entries);
  frame.back() ^= 0x5A;
  expectDecodeFailure(launchWith(payloadResource(frame)));
}

TEST_F(PayloadExtraction, WindowOverTheLimitIsRefused) {
  std::vector<PayloadEntry> entries = {{L"app.exe", "main"}};
  std::string frame = compressFrame(entryStream(entries));
  ASSERT_EQ(static_cast<unsigned char>(frame[5]), 0x88);
  frame[5] = static_cast<char>(0x89);  // window log 27, mantissa 1
  Launch launch = launchWith(payloadResource(frame));
  expectDecodeFailure(launch);
  EXPECT_TRUE(launch.tempEntries.empty());
}

TEST_F(PayloadExtraction, EmptyCompressedRegionIsADecodeFailure) {
  Launch launch = launchWith("QVH");
  expectDecodeFailure(launch);
  EXPECT_TRUE(launch.tempEntries.empty());
}

TEST_F(PayloadExtraction, TruncatedNameSizeOrDataKeepsWhatWasWritten) {
  std::string first = encodeName(L"app.exe") + encodeSize(3) + "abc";
  std::string big = mixedBytes(100000, 12);
  std::string second = encodeName(L"d\\big.bin") + encodeSize(big.size());
  struct Cut {
    const char* field;
    std::string stream;
    bool bigExists;
    size_t bigSize;
  };
  const std::vector<Cut> cuts = {
      {"name", first + encodeName(L"d\\big.bin").substr(0, 7), false, 0},
      {"size", first + second.substr(0, second.size() - 3), false, 0},
      // 40000 bytes of data: one whole chunk reaches the file.
      {"data", first + second + big.substr(0, 40000), true, 32768},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.field);
    Launch launch = launchWith(payloadResource(compressFrame(cut.stream)));
    expectDecodeFailure(launch);
    ASSERT_FALSE(launch.target.empty());
    EXPECT_EQ(readFileBytes(launch.target + L"\\app.exe"), "abc");
    EXPECT_EQ(isDirectory(launch.target + L"\\d"), cut.bigExists);
    if (cut.bigExists) {
      std::string bytes = readFileBytes(launch.target + L"\\d\\big.bin");
      EXPECT_EQ(bytes.size(), cut.bigSize);
      EXPECT_TRUE(bytes == big.substr(0, cut.bigSize));
    }
  }
}

// Names that could reach outside the target directory end the launch as
// damaged data before anything of that entry exists; nothing appears
// anywhere in the scratch directory but the launcher and what it wrote.
TEST_F(PayloadExtraction, NamesThatCouldLeaveTheTargetDirectoryAreRefused) {
  for (const std::wstring& unsafe :
       {L"..\\..\\x.dll", L"a\\..\\..\\x", L"../x", L"..\\x", L"..", L"a\\..", L"a/../../x",
        L"sub\\..\\..\\..\\x", L"C:\\x", L"x:stream", L"a\\b:c", L":"}) {
    SCOPED_TRACE(narrow(unsafe));
    Launch launch = launchEntries({{L"app.exe", "main"}, {unsafe, "escaped"}});
    expectDecodeFailure(launch);
    ASSERT_FALSE(launch.target.empty());
    std::wstring targetName = launch.target.substr(launch.scratch.size() + 1);
    EXPECT_EQ(listTree(launch.scratch),
              (std::vector<std::wstring>{L"app.exe", L"tmp\\", targetName + L"\\",
                                         targetName + L"\\app.exe"}));
  }
  // Refused as the first entry too: then nothing is created at all.
  Launch launch = launchEntries({{L"..\\app.exe", "main"}});
  expectDecodeFailure(launch);
  EXPECT_TRUE(launch.tempEntries.empty());
  EXPECT_EQ(listTree(launch.scratch), (std::vector<std::wstring>{L"app.exe", L"tmp\\"}));
}

TEST_F(PayloadExtraction, OrdinaryDottedNamesStillWork) {
  std::vector<PayloadEntry> entries = {
      {L"app.exe", "main"}, {L".hidden", "h"},       {L"a..b", "ab"},
      {L"..a\\b..c", "abc"}, {L".x\\..y\\.z", "xyz"},
  };
  expectExtracted(launchEntries(entries), entries);
}

// Three dots, and dots with spaces, are ordinary names to the check. Windows
// trims trailing dots and spaces from path components, so "T\..." names T
// itself and the open fails (under Wine the others fail to open too);
// whatever the system makes of them, nothing may appear outside T.
TEST_F(PayloadExtraction, DotsAndSpacesPassTheCheckAndStayInside) {
  for (const std::wstring& name : {L"...", L"...\\inside.txt", L".. \\x.txt", L"..  \\..\x20\\x",
                                   L". .\\x", L"a\\.. "}) {
    SCOPED_TRACE(narrow(name));
    Launch launch = launchEntries({{L"app.exe", "main"}, {name, "dots"}});
    EXPECT_EQ(launch.result.standardOutput, "") << "refused as damaged data";
    ASSERT_FALSE(launch.target.empty());
    std::wstring targetName = launch.target.substr(launch.scratch.size() + 1);
    for (const std::wstring& entry : listTree(launch.scratch)) {
      EXPECT_TRUE(entry == L"app.exe" || entry == L"tmp\\" || entry.rfind(targetName + L"\\", 0) == 0)
          << narrow(entry);
    }
  }
}

TEST_F(PayloadExtraction, DirectoryInTheWayIsAnOpenFailure) {
  Launch launch = launchEntries({{L"app.exe", "main"}, {L"d\\x", "x"}, {L"d", "file"}});
  EXPECT_EQ(launch.result.exitCode, 2u);
  EXPECT_EQ(launch.result.standardOutput, "");
  EXPECT_EQ(launch.result.standardError,
            "Error, failed to open '" + narrow(launch.target) + "\\d' for writing.\r\n");
  EXPECT_EQ(readFileBytes(launch.target + L"\\d\\x"), "x");
}

TEST_F(PayloadExtraction, ForwardSlashMakesNoDirectory) {
  Launch launch = launchEntries({{L"app.exe", "main"}, {L"a/b.txt", "b"}});
  EXPECT_EQ(launch.result.exitCode, 2u);
  EXPECT_EQ(launch.result.standardError,
            "Error, failed to open '" + narrow(launch.target) + "\\a/b.txt' for writing.\r\n");
}

TEST_F(PayloadExtraction, OpenFailureOfANameBeyondLatin1) {
  // The runtime writes %ls in its default locale: units below 256 as bytes,
  // nothing of the argument from the first unit of 256 or above. Windows'
  // msvcrt then goes on with "' for writing."; Wine 8's msvcrt stops the
  // whole line there. Only what both write is checked.
  Launch launch = launchEntries({{L"app.exe", "main"},
                                 {L"caf\u00e9\u0434\\x", "x"},
                                 {L"caf\u00e9\u0434", "file over a directory"}});
  EXPECT_EQ(launch.result.exitCode, 2u);
  EXPECT_EQ(launch.result.standardOutput, "");
  std::string expected = "Error, failed to open '" + narrow(launch.target) + "\\caf\xE9";
  const std::string& written = launch.result.standardError;
  EXPECT_TRUE(written == "Error, failed to open '" || written == expected + "' for writing.\r\n")
      << written;
  EXPECT_EQ(readFileBytes(launch.target + L"\\caf\u00e9\u0434\\x"), "x");
}

TEST_F(PayloadExtraction, FirstEntryPathOver1023UnitsEndsAbnormally) {
  // The target directory is far shorter than 1023 units: a 1000-unit name
  // makes the first entry's path too long for firstEntryPath.
  std::wstring name = std::wstring(200, L'a') + L"\\" + std::wstring(200, L'b') + L"\\" +
                      std::wstring(200, L'c') + L"\\" + std::wstring(200, L'd') + L"\\" +
                      std::wstring(196, L'e');
  Launch launch = launchEntries({{name, "main"}});
  EXPECT_EQ(launch.result.exitCode, 3u);
  EXPECT_EQ(launch.result.standardOutput, "");
  EXPECT_TRUE(launch.tempEntries.empty()) << "nothing created";
}

TEST_F(PayloadExtraction, TwoLaunchesExtractIntoDirectoriesOfTheirOwn) {
  std::vector<PayloadEntry> entries = {{L"app.exe", "main"}};
  Launch first = launchEntries(entries), second = launchEntries(entries);
  expectExtracted(first, entries);
  expectExtracted(second, entries);
  EXPECT_NE(first.target.substr(first.temp.size()), second.target.substr(second.temp.size()));
}

}  // namespace
