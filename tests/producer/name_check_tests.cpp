// The names that a payload may carry: a table of paths with the verdict and
// the reason each refusal must give.
#include <gtest/gtest.h>

#include <string>

#include "producer/payload/name_check.h"

namespace {

struct NameCase {
  const char* path;  // relative, '/'-separated UTF-8 (or not UTF-8 at all)
  bool isMain;
  const char* problem;  // "" when accepted, else a part of the reason
};

const NameCase kCases[] = {
    {"app.exe", true, ""},
    {"lib/sub dir/data.v1.txt", false, ""},
    {"Ünïcødé/файл/文件/😀.txt", false, ""},
    {"CONSOLE.txt", false, ""},         // only the exact device names are reserved
    {"COM10", false, ""},
    {"nul-ish", false, ""},
    {"lpt", false, ""},
    {".hidden", false, ""},
    {"a..b", false, ""},
    {"CON", false, "device name"},
    {"con", false, "device name"},
    {"dir/Nul.txt", false, "device name"},
    {"aux.tar.gz", false, "device name"},
    {"PRN", false, "device name"},
    {"com1", false, "device name"},
    {"COM9.log", false, "device name"},
    {"LPT5", false, "device name"},
    {"lpt0.txt", false, "device name"},
    {"COM\u00B9", false, "device name"},  // superscript one counts as a digit
    {"NUL .txt", false, "device name"},   // spaces before the extension are ignored
    {"conin$", false, "device name"},
    {"x/CONOUT$", false, "device name"},
    {"trailing.", false, "ending in a dot or a space"},
    {"dir./file", false, "ending in a dot or a space"},
    {"space ", false, "ending in a dot or a space"},
    {"a<b", false, "'<'"},
    {"a>b", false, "'>'"},
    {"a:b", false, "':'"},
    {"a\"b", false, "'\"'"},
    {"a|b", false, "'|'"},
    {"a?b", false, "'?'"},
    {"a*b", false, "'*'"},
    {"tab\there", false, "control character 0x09"},
    {"bell\x07", false, "control character 0x07"},
    {"back\\slash", false, "backslash"},
    {"../escape", false, "component '..'"},
    {"a/./b", false, "component '.'"},
    {"a//b", false, "empty path component"},
    {"bad\xff" "byte", false, "not valid UTF-8"},
    {"overlong\xc0\xaf", false, "not valid UTF-8"},
    {"surrogate\xed\xa0\x80", false, "not valid UTF-8"},
};

class NameCheckTable : public ::testing::TestWithParam<NameCase> {};

TEST_P(NameCheckTable, GivesTheVerdictAndReason) {
  const NameCase& c = GetParam();
  std::u16string name;
  std::string problem = relativePathProblem(c.path, c.isMain, name);
  if (*c.problem == '\0') {
    EXPECT_EQ(problem, "") << c.path;
  } else {
    EXPECT_NE(problem.find(c.problem), std::string::npos) << c.path << " gave: " << problem;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, NameCheckTable, ::testing::ValuesIn(kCases));

TEST(NameCheck, EntryNameUsesBackslashesAndUtf16) {
  std::u16string name;
  ASSERT_EQ(relativePathProblem("bin/😀/x.dll", false, name), "");
  EXPECT_EQ(name, u"bin\\😀\\x.dll");
  EXPECT_EQ(name.size(), 12u);  // the emoji takes two units
}

TEST(NameCheck, LengthLimitsCountUtf16Units) {
  std::u16string name;
  // 1023 units in all: accepted; 1024: refused.
  std::string longest = std::string(255, 'a') + "/" + std::string(255, 'b') + "/" + std::string(255, 'c') + "/" +
                        std::string(255, 'd');
  EXPECT_EQ(relativePathProblem(longest, false, name), "");
  EXPECT_EQ(name.size(), 1023u);
  EXPECT_NE(relativePathProblem(longest + "/c", false, name).find("limit is 1023"), std::string::npos);
  // A character outside the BMP counts twice: four components of 127 of
  // them (254 units each), three separators and "/xyz" make 1023 units.
  std::string wide;
  for (int c = 0; c < 4; ++c) {
    for (int i = 0; i < 127; ++i) wide += "😀";
    wide += "/";
  }
  EXPECT_EQ(relativePathProblem(wide + "xyz", false, name), "");
  EXPECT_EQ(name.size(), 1023u);
  EXPECT_NE(relativePathProblem(wide + "xyzw", false, name), "");
}

TEST(NameCheck, AComponentHoldsAtMost255Units) {
  std::u16string name;
  EXPECT_EQ(relativePathProblem(std::string(255, 'a'), false, name), "");
  std::string problem = relativePathProblem("d/" + std::string(256, 'a'), false, name);
  EXPECT_NE(problem.find("at most 255"), std::string::npos) << problem;
}

TEST(NameCheck, MainProgramLeavesRoomForTheTargetDirectory) {
  std::u16string name;
  EXPECT_EQ(kMaxMainNameUnits, 1023u - (80 + 39));
  // Components of 200 units and a last one to make up the length.
  auto path = [](size_t units) {
    std::string text;
    while (units > 200) {
      text += std::string(199, 'd') + "/";
      units -= 200;
    }
    return text + std::string(units, 'm');
  };
  std::string fits = path(kMaxMainNameUnits), over = path(kMaxMainNameUnits + 1);
  EXPECT_EQ(relativePathProblem(fits, true, name), "");
  std::string problem = relativePathProblem(over, true, name);
  EXPECT_NE(problem.find("temporary directory of 80 units"), std::string::npos) << problem;
  // The same name is fine for any other entry.
  EXPECT_EQ(relativePathProblem(over, false, name), "");
}

TEST(NameCheck, CaseFoldingMatchesWhatWindowsConfuses) {
  EXPECT_EQ(caseFoldKey(u"Lib\\Foo.DLL"), caseFoldKey(u"lib\\foo.dll"));
  EXPECT_EQ(caseFoldKey(u"Ärger"), caseFoldKey(u"ärger"));
  EXPECT_EQ(caseFoldKey(u"ПРИВЕТ"), caseFoldKey(u"привет"));
  EXPECT_NE(caseFoldKey(u"a"), caseFoldKey(u"b"));
  EXPECT_NE(caseFoldKey(u"ss"), caseFoldKey(u"ß"));  // no full case folding on NTFS
}

}  // namespace
