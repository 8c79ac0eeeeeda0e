// Names printed by the packer cannot control the terminal or fake a line:
// the escaping itself, and list, verify and extract run through the command
// line on executables whose payloads carry hostile names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "producer/cli/command_line.h"
#include "producer/host/printable_text.h"
#include "tests/producer/crafted_payload.h"
#include "tests/producer/test_support.h"

namespace {

TEST(PrintableText, ControlCharactersBecomeVisibleEscapes) {
  struct Case {
    std::string text, printed;
  } cases[] = {
      {"plain name.txt", "plain name.txt"},
      {"lib\\deep\\x.dll", "lib\\deep\\x.dll"},
      {"a\nb", "a\\x0Ab"},
      {"\r\t\x01", "\\x0D\\x09\\x01"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
      {"del\x7f", "del\\x7F"},
      {"c1\xc2\x9b" "31m \xc2\x80\xc2\x85", "c1\\u{009B}31m \\u{0080}\\u{0085}"},
      {"\xc2\xa0 \xc3\xbc \xf0\x9f\x98\x80 \xe6\x95\xb0", "\xc2\xa0 \xc3\xbc \xf0\x9f\x98\x80 \xe6\x95\xb0"},
      {"caf\xe9.txt", "caf\\xE9.txt"},
      {"\xc0\x8a", "\\xC0\\x8A"},              // an overlong newline
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},     // an encoded surrogate
      {"\xf0\x9f\x98", "\\xF0\\x9F\\x98"},     // a sequence cut short
      {"\x9b" "31m", "\\x9B31m"},              // a lone 8-bit CSI byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(printableText(c.text), c.printed) << c.printed;
    EXPECT_EQ(printableText(c.printed), c.printed) << "escaping twice changes nothing";
  }
}

struct Printed {
  int status;
  std::string out, err;
};

Printed runTool(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "kestav-onefile");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int status = runCommandLine(static_cast<int>(argv.size()), argv.data());
  std::string out = testing::internal::GetCapturedStdout();
  return {status, out, testing::internal::GetCapturedStderr()};
}

// The bytes of `text` that a terminal would act on, other than line ends
// and (when allowed) tabs: C0 controls, DEL and the C1 controls in UTF-8.
std::string terminalControls(const std::string& text, bool tabsAllowed) {
  std::string found;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    bool c1 = byte == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
    if ((byte < 0x20 && byte != '\n' && !(tabsAllowed && byte == '\t')) || byte == 0x7F || c1) {
      found += printableText(text.substr(i, c1 ? 2 : 1));
    }
  }
  return found;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    result.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return result;
}

const std::vector<CraftedEntry> kHostileNames = {
    {u"app.exe", "MZ"},
    {u"notes.txt\n* 999\tfake.exe", "x"},
    {u"\x1b]0;owned\x07\x1b[2Jcleared", ""},
    {u"c1\u009b" u"31mred", ""},
    {u"cr\rover", ""},
    // A right-to-left override: printed raw, "gpj.exe" would read as "exe.jpg".
    {u"photo\u202Egpj.exe", ""},
    {u"mark\u200Fand\u2066isolate\u2069\u061C", ""},
};

TEST(PrintedNames, ANewlineInANameCannotFakeASecondMainLineInList) {
  ScratchDirectory scratch;
  std::string exe = writeCraftedExecutable(scratch / "hostile.exe", craftedEntryStream(kHostileNames));
  Printed listed = runTool({"list", exe});
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(terminalControls(listed.out, true), "") << listed.out;
  std::vector<std::string> shown = lines(listed.out);
  ASSERT_EQ(shown.size(), kHostileNames.size() + 1) << listed.out;
  for (size_t i = 0; i < kHostileNames.size(); ++i) {
    EXPECT_EQ(shown[i].rfind(i == 0 ? "* " : "  ", 0), 0u) << shown[i];
    EXPECT_EQ(std::count(shown[i].begin(), shown[i].end(), '\t'), 1) << shown[i];
  }
  EXPECT_EQ(shown[1], "  1\tnotes.txt\\x0A* 999\\x09fake.exe");
  EXPECT_EQ(shown[2], "  0\t\\x1B]0;owned\\x07\\x1B[2Jcleared");
  EXPECT_EQ(shown[3], "  0\tc1\\u{009B}31mred");
  EXPECT_EQ(shown[4], "  0\tcr\\x0Dover");
  EXPECT_EQ(shown[5], "  0\tphoto\\u{202E}gpj.exe");
  EXPECT_EQ(shown[6], "  0\tmark\\u{200F}and\\u{2066}isolate\\u{2069}\\u{061C}");
}

TEST(PrintedNames, VerifyNamesEachHostileNameOnItsOwnEscapedLine) {
  ScratchDirectory scratch;
  std::string exe = writeCraftedExecutable(scratch / "hostile.exe", craftedEntryStream(kHostileNames));
  Printed verified = runTool({"verify", exe});
  EXPECT_EQ(verified.status, 1);
  EXPECT_EQ(terminalControls(verified.err, false), "") << verified.err;
  for (const std::string& line : lines(verified.err)) {
    EXPECT_EQ(line.rfind("kestav-onefile: " + exe + ": ", 0), 0u) << line;
  }
  EXPECT_NE(verified.err.find("'notes.txt\\x0A* 999\\x09fake.exe'"), std::string::npos) << verified.err;
  EXPECT_NE(verified.err.find("'\\x1B]0;owned\\x07\\x1B[2Jcleared'"), std::string::npos) << verified.err;
}

TEST(PrintedNames, ExtractRefusalsShowTheNameEscapedOnOneLine) {
  ScratchDirectory scratch;
  std::string exe = writeCraftedExecutable(
      scratch / "hostile.exe", craftedEntryStream({{u"app.exe", "MZ"}, {u"x:\n\x1b[31mfake line", "x"}}));
  Printed extracted = runTool({"extract", exe, "-C", scratch / "out"});
  EXPECT_EQ(extracted.status, 2);
  EXPECT_EQ(terminalControls(extracted.err, false), "") << extracted.err;
  EXPECT_EQ(lines(extracted.err).size(), 1u) << extracted.err;
  EXPECT_NE(extracted.err.find("x:\\x0A\\x1B[31mfake line"), std::string::npos) << extracted.err;
}

}  // namespace
