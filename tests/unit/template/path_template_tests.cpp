// Path template expansion against faked platform concerns: a temporary
// directory reported as D:\Scratch\, process id 5120, a fixed clock, fixed
// shell folders and a program name, each changed where a case needs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/template/narrow_to_wide.h"
#include "launcher/template/path_template.h"
#include "tests/fakes/platform_fakes.h"
#include "tests/harness/scratch.h"

namespace {

struct Expansion {
  bool ok;
  std::wstring output;
};

Expansion expand(const std::wstring& text, uint32_t capacity = 4096) {
  std::vector<wchar_t> buffer(capacity + 1, L'#');
  bool ok = expandPathTemplate(buffer.data(), text.c_str(), capacity);
  // The terminator must lie inside the capacity.
  std::wstring output(buffer.data());
  EXPECT_LT(output.size(), capacity) << narrow(text);
  EXPECT_EQ(buffer[capacity], L'#') << "wrote past the capacity: " << narrow(text);
  return {ok, output};
}

class PathTemplate : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeTempPath = L"D:\\Scratch\\";
    fakeProcessId = 5120;
    fakeSystemTime = 134116128000000000ull;
    fakeProfileFolder = L"C:\\Users\\tester";
    fakeLocalAppDataFolder = L"C:\\Users\\tester\\AppData\\Local\\";
    fakeProfileFolderFails = false;
    fakeLocalAppDataFolderFails = false;
    fakeProgramName = L"tools\\Setup.EXE";
  }
};

struct Case {
  const wchar_t* text;
  bool ok;
  const wchar_t* output;
};

TEST_F(PathTemplate, ExpandsEveryVariableAndTheWorkedExamples) {
  const std::vector<Case> cases = {
      {L"{TEMP}\\onefile_{PID}_{TIME}", true, L"D:\\Scratch\\onefile_5120_134116128000000000"},
      {L"{TEMP}", true, L"D:\\Scratch"},
      {L"{temp}\\x", true, L"D:\\Scratch\\x"},
      {L"{TEMP}\\{PID}", true, L"D:\\Scratch\\5120"},
      {L"{Pid}|{pid}|{PID}", true, L"5120|5120|5120"},
      {L"{PROGRAM}", true, L"tools\\Setup.EXE"},
      {L"{PROGRAM_BASE}.log", true, L"tools\\Setup.log"},
      {L"{HOME}\\a", true, L"C:\\Users\\tester\\a"},
      {L"{CACHE_DIR}\\b", true, L"C:\\Users\\tester\\AppData\\Local\\b"},
      {L"{Company}/{PRODUCT}/{version}", true, L"Kestav/kestav-onefile/1.3.0.0"},
      {L"{TIME}", true, L"134116128000000000"},
      {L"", true, L""},
      {L"plain\\text", true, L"plain\\text"},
      {L"{NOPE}", false, L""},
      {L"ab{NOPE}cd", false, L"ab"},
      {L"{}", false, L""},
      {L"{TEMP }", false, L""},
      {L"{TEMPX}", false, L""},
      {L"abc{TEMP", true, L"abc"},
      {L"{A{TEMP}", true, L"D:\\Scratch"},
      // A '}' with no open variable is an ordinary unit.
      {L"a}b", true, L"a}b"},
      {L"}{PID}}", true, L"}5120}"},
      // The backslash removal looks at the whole output.
      {L"x\\\\{TEMP}", true, L"x\\\\D:\\Scratch"},
      {L"x\\\\{VERSION}\\\\", true, L"x\\\\1.3.0.0\\\\"},
  };
  for (const Case& c : cases) {
    Expansion result = expand(c.text);
    EXPECT_EQ(result.ok, c.ok) << narrow(c.text);
    EXPECT_EQ(narrow(result.output), narrow(c.output)) << narrow(c.text);
  }
}

TEST_F(PathTemplate, DriveRootFoldersLoseTheirBackslash) {
  fakeTempPath = L"D:\\";
  fakeProfileFolder = L"E:\\";
  fakeLocalAppDataFolder = L"F:\\\\";
  EXPECT_EQ(narrow(expand(L"{TEMP}").output), "D:");
  EXPECT_EQ(narrow(expand(L"{TEMP}\\x").output), "D:\\x");
  EXPECT_EQ(narrow(expand(L"{HOME}\\x").output), "E:\\x");
  EXPECT_EQ(narrow(expand(L"{CACHE_DIR}\\x").output), "F:\\x");
}

TEST_F(PathTemplate, TempThatDoesNotFitContributesNothingButBackslashesStillGo) {
  fakeTempPath = L"D:\\Scratch\\";  // 11 units and the terminator
  // Capacity 14: "ab\\" leaves 11 units, too few for the directory.
  Expansion result = expand(L"ab\\\\{TEMP}", 14);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(narrow(result.output), "ab");
  // One unit more and it fits exactly.
  result = expand(L"ab\\\\{TEMP}", 16);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(narrow(result.output), "ab\\\\D:\\Scratch");
}

TEST_F(PathTemplate, ProgramBaseCutsExeInAnyCaseOnly) {
  const std::vector<std::pair<const wchar_t*, const wchar_t*>> names = {
      {L"tools\\Setup.EXE", L"tools\\Setup"}, {L"run.exe", L"run"}, {L"run.Exe", L"run"},
      {L"run", L"run"},          {L".exe", L""},   {L"exe", L"exe"},
      {L"a.ex", L"a.ex"},       {L"setup.exe.bak", L"setup.exe.bak"},
      {L"x.exe.exe", L"x.exe"}, {L"", L""},       {L"C:\\dir.exe\\app", L"C:\\dir.exe\\app"},
  };
  for (const auto& [program, base] : names) {
    fakeProgramName = program;
    Expansion result = expand(L"[{PROGRAM_BASE}]");
    EXPECT_TRUE(result.ok) << narrow(program);
    EXPECT_EQ(narrow(result.output), "[" + narrow(base) + "]") << narrow(program);
  }
}

TEST_F(PathTemplate, ProgramBaseLeavesTheCutUnitsPastTheTerminator) {
  fakeProgramName = L"run.exe";
  wchar_t buffer[16];
  wmemset(buffer, L'#', 16);
  ASSERT_TRUE(expandPathTemplate(buffer, L"{PROGRAM_BASE}", 16));
  EXPECT_EQ(std::wstring(buffer), L"run");
  EXPECT_EQ(std::wstring(buffer + 4, 3), L"exe");
}

TEST_F(PathTemplate, FailedShellFolderFailsTheExpansion) {
  fakeProfileFolderFails = true;
  Expansion result = expand(L"pre{HOME}");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(narrow(result.output), "pre");
  fakeProfileFolderFails = false;
  fakeLocalAppDataFolderFails = true;
  EXPECT_FALSE(expand(L"{CACHE_DIR}").ok);
  EXPECT_TRUE(expand(L"{HOME}").ok);
}

TEST_F(PathTemplate, VariableNamesOfTheBufferSizeFail) {
  // 1023 units still fit the name buffer (and are then an unknown name); a
  // name of 1024 units does not fit and fails the expansion the same way.
  std::wstring fits = L"{" + std::wstring(1023, L'A') + L"}";
  std::wstring tooLong = L"ok{" + std::wstring(1024, L'A') + L"}";
  EXPECT_FALSE(expand(fits).ok);
  Expansion result = expand(tooLong);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(narrow(result.output), "ok");
  // Restarted names count from their own '{'.
  EXPECT_FALSE(expand(L"{" + std::wstring(1500, L'A') + L"{PID}").ok);
  EXPECT_EQ(narrow(expand(L"{" + std::wstring(1000, L'A') + L"{PID}").output), "5120");
}

TEST_F(PathTemplate, LiteralThatWouldFillTheLastUnitFails) {
  Expansion fits = expand(L"abcd", 5);
  EXPECT_TRUE(fits.ok);
  EXPECT_EQ(narrow(fits.output), "abcd");
  Expansion full = expand(L"abcde", 5);
  EXPECT_FALSE(full.ok);
  EXPECT_EQ(narrow(full.output), "abcd");
  EXPECT_FALSE(expand(L"{PID}x", 5).ok);
  EXPECT_TRUE(expand(L"{PID}", 5).ok);
}

TEST_F(PathTemplate, TimeComesFromTheClock) {
  fakeSystemTime = 0;
  EXPECT_EQ(narrow(expand(L"{TIME}").output), "0");
  fakeSystemTime = 0x7FFFFFFFFFFFFFFFull;
  EXPECT_EQ(narrow(expand(L"{TIME}").output), "9223372036854775807");
  fakeProcessId = 4294967294u;  // printed as the signed 32-bit number it is
  EXPECT_EQ(narrow(expand(L"{PID}").output), "-2");
}

using PathTemplateDeathTest = PathTemplate;

TEST_F(PathTemplateDeathTest, ValueThatWouldFillTheLastUnitAborts) {
  wchar_t buffer[8];
  fakeProgramName = L"abcd";
  EXPECT_EXIT(expandPathTemplate(buffer, L"{PROGRAM}", 4), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(expandPathTemplate(buffer, L"x{PROGRAM}", 5), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(expandPathTemplate(buffer, L"{PROGRAM_BASE}", 4), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(expandPathTemplate(buffer, L"{PID}", 4), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(expandPathTemplate(buffer, L"{HOME}", 8), ::testing::ExitedWithCode(3), "");
  EXPECT_TRUE(expandPathTemplate(buffer, L"{PROGRAM}", 5));
}

TEST(AppendNarrowAsWide, AppendsEachByteAndAbortsWhenFull) {
  wchar_t buffer[6] = L"ab";
  appendNarrowAsWide(buffer, 6, "12");
  EXPECT_EQ(std::wstring(buffer), L"ab12");
  appendNarrowAsWide(buffer, 6, "");
  EXPECT_EQ(std::wstring(buffer), L"ab12");
  appendNarrowAsWide(buffer, 6, "3");
  EXPECT_EQ(std::wstring(buffer), L"ab123");
  EXPECT_EXIT(appendNarrowAsWide(buffer, 6, "4"), ::testing::ExitedWithCode(3), "");
}

}  // namespace
