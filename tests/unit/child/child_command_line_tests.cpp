// The child's command line: the launcher's own by default; with the child's
// own name, the first token as the C runtime and CommandLineToArgvW find it
// replaced by the child's path in double quotes, and every unit after it
// kept. The launcher's command line is this file's own stand-in.
#include <gtest/gtest.h>

#include <string.h>
#include <wchar.h>

#include <string>

#include "launcher/child/child_command_line.h"
#include "launcher/shared/launcher_state.h"
#include "launcher/platform/process_start.h"

namespace {

wchar_t launcherLine[40000];

void setLauncherLine(const std::wstring& line) { wcscpy(launcherLine, line.c_str()); }

const wchar_t kChild[] = L"C:\\Users\\u\\AppData\\Local\\Temp\\app 1\\bin\\app.exe";

}  // namespace

wchar_t* platformCommandLine() { return launcherLine; }

TEST(ChildCommandLine, TheLauncherLineUnchangedByDefault) {
  wcscpy(launcherState.firstEntryPath, kChild);
  setLauncherLine(L"\"Z:\\apps\\my app.exe\" a \"b c\"");
  EXPECT_EQ(childCommandLine(), launcherLine);
}

TEST(ChildCommandLine, TheChildsOwnNameAndTheRestAsItIs) {
  struct Case {
    const wchar_t* launcher;
    const wchar_t* rest;
  };
  const Case cases[] = {
      {L"app.exe a b", L" a b"},
      {L"app.exe", L""},
      {L"", L""},
      {L"\"Z:\\my apps\\app.exe\" \"quoted arg\" x", L" \"quoted arg\" x"},
      {L"app.exe\targ\t\"x y\"", L"\targ\t\"x y\""},
      {L"\"\" a b", L" a b"},
      {L"app.exe trailing   ", L" trailing   "},
      {L"app.exe   ", L"   "},
      {L"\"unterminated name x y", L""},
      {L"\"a b\"c d", L"c d"},                       // the quoted name ends at its closing quote
      {L"a\"b c\" d", L" c\" d"},         // an unquoted name ends at the first space, quotes or not
      {L"\"Z:\\a\\\" x", L" x"},        // no escapes in a quoted name
      {L" leading", L" leading"},                   // an empty name before a leading space
  };
  childCommandLineNamesChild();
  wcscpy(launcherState.firstEntryPath, kChild);
  for (const Case& c : cases) {
    setLauncherLine(c.launcher);
    std::wstring launcher = c.launcher;
    SCOPED_TRACE(std::string(launcher.begin(), launcher.end()));
    wchar_t* line = childCommandLine();
    EXPECT_NE(line, launcherLine);
    EXPECT_EQ(std::wstring(line), L"\"" + std::wstring(kChild) + L"\"" + c.rest);
    EXPECT_EQ(std::wstring(launcherLine), launcher);  // the launcher's own is left as it is
  }
}

TEST(ChildCommandLine, TheLongestLineFits) {
  childCommandLineNamesChild();
  std::wstring longestPath(kFirstEntryPathCapacity - 1, L'p');
  wcscpy(launcherState.firstEntryPath, longestPath.c_str());
  std::wstring rest = L" " + std::wstring(32766 - 1, L'r');
  setLauncherLine(L"x" + rest);
  EXPECT_EQ(std::wstring(childCommandLine()), L"\"" + longestPath + L"\"" + rest);
}
