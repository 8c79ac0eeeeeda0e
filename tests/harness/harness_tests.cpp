// The harness must see what a caller sees, or every test built on it is
// blind: these check it against known programs and known frames.
#include <gtest/gtest.h>

#include "tests/harness/launcher_fixture.h"
#include "tests/harness/process_runner.h"
#include "tests/harness/scratch.h"

namespace {

ProcessResult runEchoExit(const std::wstring& code) {
  ProcessRun run;
  run.application = binaryDirectory() + L"\\echo_exit.exe";
  run.commandLine = L"echo_exit.exe out err " + code;
  return runProcess(run);
}

TEST(ProcessRunner, CapturesBothStreamsInTextModeAndFullExitCodes) {
  for (const auto& [text, expected] : std::vector<std::pair<std::wstring, uint32_t>>{
           {L"0", 0u}, {L"0x7FFFFFFF", 0x7FFFFFFFu}, {L"0x80000000", 0x80000000u},
           {L"0xC0000005", 0xC0000005u}, {L"0xFFFFFFFF", 0xFFFFFFFFu}, {L"300", 300u}}) {
    ProcessResult result = runEchoExit(text);
    ASSERT_TRUE(result.started) << "start error " << result.startError;
    EXPECT_EQ(result.exitCode, expected) << narrow(text);
    EXPECT_EQ(result.standardOutput, "out\r\n");
    EXPECT_EQ(result.standardError, "err\r\n");
  }
}

TEST(ProcessRunner, ReportsAFailedStart) {
  ProcessRun run;
  run.application = binaryDirectory() + L"\\no-such-program.exe";
  run.commandLine = L"x";
  ProcessResult result = runProcess(run);
  EXPECT_FALSE(result.started);
  EXPECT_NE(result.startError, 0u);
}

TEST(ProcessRunner, QuotesArgumentsSoTheRuntimeReadsThemBack) {
  EXPECT_EQ(quoteArgument(L"plain"), L"plain");
  EXPECT_EQ(quoteArgument(L""), L"\"\"");
  EXPECT_EQ(quoteArgument(L"a b"), L"\"a b\"");
  EXPECT_EQ(quoteArgument(L"say \"hi\""), L"\"say \\\"hi\\\"\"");
  EXPECT_EQ(quoteArgument(L"dir\\ x\\"), L"\"dir\\ x\\\\\"");
}

TEST(LauncherFixture, FramesCarryThePackersHeader) {
  for (bool checksum : {false, true}) {
    FrameOptions options;
    options.checksum = checksum;
    std::string frame = compressFrame(std::string(100000, 'x'), options);
    ASSERT_GE(frame.size(), 6u);
    EXPECT_EQ(frame.substr(0, 4), std::string("\x28\xB5\x2F\xFD", 4));
    EXPECT_EQ(static_cast<unsigned char>(frame[4]), checksum ? 0x04 : 0x00) << "frame header descriptor";
    EXPECT_EQ(static_cast<unsigned char>(frame[5]), 0x88) << "window descriptor";
  }
}

TEST(LauncherFixture, EntryStreamAndResourceLayout) {
  std::string stream = entryStream({{L"a\\\x00e9", "xyz"}});
  EXPECT_EQ(stream, std::string("a\0\\\0\xE9\0\0\0", 8) + std::string("\3\0\0\0\0\0\0\0", 8) +
                        "xyz" + std::string("\0\0", 2));
  std::string resource = payloadResource("FRAME");
  EXPECT_EQ(resource, std::string("QVHFRAME") + std::string("\x08\0\0\0\0\0\0\0", 8));
}

TEST(LauncherFixture, WritesTheResourceIntoACopyOfTheStub) {
  std::wstring dir = makeScratchDirectory(L"fixture");
  std::wstring output = dir + L"\\with.exe";
  std::string resource = "QVH-any-bytes";
  ASSERT_TRUE(writeExecutableWithResource(stubPath(), output, &resource));
  std::string image = readFileBytes(output);
  EXPECT_NE(image.find(resource), std::string::npos);
  EXPECT_TRUE(removeTree(dir));
}

}  // namespace
