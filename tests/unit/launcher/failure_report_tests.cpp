// The failure reports, byte for byte, with their channels and exit statuses.
// Each case runs report_probe.exe, which calls the launcher's own report code,
// and reads what a caller of the launcher would read.
#include <gtest/gtest.h>
#include <windows.h>

#include "tests/harness/launcher_fixture.h"
#include "tests/harness/process_runner.h"
#include "tests/harness/scratch.h"
#include "tests/harness/system_text.h"

namespace {

ProcessResult runProbe(const std::wstring& arguments, const std::wstring& probe = L"report_probe.exe") {
  ProcessRun run;
  run.application = binaryDirectory() + L"\\" + probe;
  run.commandLine = probe + L" " + arguments;
  ProcessResult result = runProcess(run);
  EXPECT_TRUE(result.started) << "start error " << result.startError;
  return result;
}

TEST(FatalError, WritesTheMessageAndOneLineBreakToStandardOutputAndEndsWithStatus2) {
  ProcessResult result = runProbe(L"fatal \"Error, couldn't allocate memory.\"");
  EXPECT_EQ(result.standardOutput, "Error, couldn't allocate memory.\r\n");
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(result.exitCode, 2u);
}

TEST(FatalExpansionError, QuotesTheTemplateOnStandardErrorAndEndsAbnormally) {
  ProcessResult result = runProbe(L"expansion {TEMP}\\onefile_{PID}_{TIME}");
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.standardError.substr(0, 68),
            "Error, couldn't runtime expand spec '{TEMP}\\onefile_{PID}_{TIME}'.\r\n");
  EXPECT_EQ(result.exitCode, 3u);
}

TEST(FatalExpansionError, WritesUnitsBelow256AsTheBytesOfTheSameValue) {
  // The runtime's default locale maps every unit below 256 to one byte.
  // (Units of 256 and above: Windows' msvcrt leaves out the rest of the
  // argument and goes on with the format; Wine's drops the rest of the whole
  // line, so that case cannot be checked here.)
  ProcessResult result = runProbe(L"expansion a\x00e9\x00ffz");
  EXPECT_EQ(result.standardError.substr(0, 45),
            "Error, couldn't runtime expand spec 'a\xE9\xFFz'.\r\n");
  EXPECT_EQ(result.exitCode, 3u);
}

TEST(PrintSystemError, InsertsTheSystemsTextWithItsOwnLineBreak) {
  bool found = false;
  std::string text = systemText(ERROR_FILE_NOT_FOUND, &found);
  ASSERT_TRUE(found);
  ASSERT_EQ(text.substr(text.size() - 2), "\r\n") << "system texts end with a line break";
  ProcessResult result = runProbe(L"system \"Error, couldn't launch child\" 2");
  // The text's own CR LF passes through text mode as CR CR LF, which puts
  // the closing parenthesis at the start of the next line.
  EXPECT_EQ(result.standardError,
            "Error, couldn't launch child ([Error 2] " + inTextMode(text) + ")\r\n");
  EXPECT_NE(result.standardError.find("\r\r\n)\r\n"), std::string::npos);
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.exitCode, 2u);
}

TEST(PrintSystemError, PrintsCodesOf2To31AndAboveAsNegativeNumbers) {
  struct Case {
    const wchar_t* code;
    const char* printed;
  };
  for (const Case& c : {Case{L"0x80000000", "-2147483648"}, Case{L"0xFFFFFFFF", "-1"},
                        Case{L"0xC0000005", "-1073741819"}, Case{L"0x7FFFFFFF", "2147483647"}}) {
    ProcessResult result = runProbe(std::wstring(L"system \"Error, x\" ") + c.code);
    std::string expected = std::string("Error, x ([Error ") + c.printed + "] ";
    EXPECT_EQ(result.standardError.substr(0, expected.size()), expected) << narrow(c.code);
  }
}

TEST(PrintSystemError, WritesNullWhereTheSystemHasNoText) {
  const DWORD code = 0x2ABCDEF1;  // a customer code no message table holds
  bool found = true;
  systemText(code, &found);
  ASSERT_FALSE(found);
  ProcessResult result = runProbe(L"system \"Error, couldn't launch child\" 0x2ABCDEF1");
  EXPECT_EQ(result.standardError, "Error, couldn't launch child ([Error 717020913] (null))\r\n");
}

TEST(PrintPathFailure, WritesTheFormatWithThePathToStandardErrorAndEndsWithStatus2) {
  ProcessResult result = runProbe(L"open \"C:\\a b\\app.exe\"");
  EXPECT_EQ(result.standardError, "Error, failed to open 'C:\\a b\\app.exe' for writing.\r\n");
  EXPECT_EQ(result.standardOutput, "");
  EXPECT_EQ(result.exitCode, 2u);
}

// Every report waits for the work it must settle before it writes a byte,
// and ends as it would without one.
TEST(FailureReports, RunTheSettleFunctionFirst) {
  struct Case {
    const wchar_t* arguments;
    const char* standardOutput;
    const char* errorAfterSettle;
    uint32_t exitCode;
  };
  const Case cases[] = {
      {L"fatal \"Error, couldn't decode attached data.\"", "Error, couldn't decode attached data.\r\n", "", 2},
      {L"system \"Error, x\" 0x2ABCDEF1", "", "Error, x ([Error 717020913] (null))\r\n", 2},
      {L"open C:\\t\\a.exe", "", "Error, failed to open 'C:\\t\\a.exe' for writing.\r\n", 2},
      {L"expansion {HOME}", "", "Error, couldn't runtime expand spec '{HOME}'.\r\n", 3},
  };
  for (const Case& c : cases) {
    ProcessResult result = runProbe(std::wstring(L"settled ") + c.arguments);
    std::string expected = std::string("settled\r\n") + c.errorAfterSettle;
    EXPECT_EQ(result.standardError.substr(0, expected.size()), expected) << narrow(c.arguments);
    EXPECT_EQ(result.standardOutput, c.standardOutput) << narrow(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << narrow(c.arguments);
  }
}

// The text of the box that report_box_probe.exe "shows": the bytes of its
// "box <hex>" line on standard error; "(no box)" without one.
std::string boxText(const std::string& standardError) {
  size_t start = standardError.rfind("box ");
  if (start == std::string::npos) return "(no box)";
  std::string text;
  for (size_t i = start + 4; i + 1 < standardError.size() && standardError[i] != '\r'; i += 2) {
    text += static_cast<char>(std::stoi(standardError.substr(i, 2), nullptr, 16));
  }
  return text;
}

// Where nobody reads the streams, the box shows the report; the decoding
// failure's box also tells the person that the file is damaged and must be
// got again. The streams get the same bytes as without a box.
TEST(ReportBox, ShowsTheReportAndForADecodingFailureWhatToDo) {
  bool found = false;
  std::string fileNotFound = systemText(ERROR_FILE_NOT_FOUND, &found);
  ASSERT_TRUE(found);
  struct Case {
    std::wstring arguments;
    std::string box;
    std::string standardOutput;
    std::string standardError;
  };
  const Case cases[] = {
      {L"fatal \"Error, couldn't decode attached data.\"",
       "Error, couldn't decode attached data.\n\n"
       "This file is damaged or incomplete. Please download or copy it again.\n",
       "Error, couldn't decode attached data.\r\n", ""},
      {L"fatal \"Error, couldn't allocate memory.\"", "Error, couldn't allocate memory.\n",
       "Error, couldn't allocate memory.\r\n", ""},
      {L"fatal \"Error, couldn't find attached data header.\"", "Error, couldn't find attached data header.\n",
       "Error, couldn't find attached data header.\r\n", ""},
      {L"system \"Error, couldn't launch child\" 2", "Error, couldn't launch child ([Error 2] " + fileNotFound + ")\n",
       "", "Error, couldn't launch child ([Error 2] " + inTextMode(fileNotFound) + ")\r\n"},
      {L"open C:\\t\\a.exe", "Error, failed to open 'C:\\t\\a.exe' for writing.\n", "",
       "Error, failed to open 'C:\\t\\a.exe' for writing.\r\n"},
  };
  for (const Case& c : cases) {
    ProcessResult result = runProbe(c.arguments, L"report_box_probe.exe");
    EXPECT_EQ(boxText(result.standardError), c.box) << narrow(c.arguments);
    EXPECT_EQ(result.standardOutput, c.standardOutput) << narrow(c.arguments);
    EXPECT_EQ(result.standardError.substr(0, result.standardError.rfind("box ")), c.standardError)
        << narrow(c.arguments);
    EXPECT_EQ(result.exitCode, 2u) << narrow(c.arguments);
  }
}

TEST(Messages, AreTheFixedTextsByteForByte) {
  ProcessResult result = runProbe(L"messages");
  EXPECT_EQ(result.standardOutput,
            "Error, failed to register signal handler.\r\n"
            "Error, couldn't find attached data header.\r\n"
            "Error, couldn't allocate memory.\r\n"
            "Error, couldn't decode attached data.\r\n"
            "Error, couldn't unpack file to target path.\r\n"
            "Error, couldn't launch child\r\n");
}

}  // namespace
