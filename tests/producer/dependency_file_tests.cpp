// How --depfile spells paths, checked against what make and ninja read
// (pack_input_tests.py runs both on a real dependency file).
#include <gtest/gtest.h>

#include <vector>

#include "producer/cli/dependency_file.h"
#include "producer/host/errors.h"

namespace {

TEST(DependencyFile, PathsAreSpelledAsMakeAndNinjaReadThem) {
  struct Case {
    const char* path;
    const char* spelled;
    const char* unreadable;
  } cases[] = {
      {"app/hello.exe", "app/hello.exe", ""},
      {"my app/a b.txt", "my\\ app/a\\ b.txt", ""},
      {"a#b", "a\\#b", ""},
      {"cost$5", "cost$$5", ""},
      {"C:/app/x", "C\\:/app/x", ""},
      {"back\\ slash", "back\\\\\\ slash", ""},  // the backslash kept before an escaped space
      {"back\\slash", "back\\slash", ""},
      {"p%q,r(s)t[u]v!w~x@y+z {}", "p%q,r(s)t[u]v!w~x@y+z\\ {}", ""},
      {"\xc3\xbc", "\xc3\xbc", ""},
      {"R&D", "R&D", "&"},
      {"it's", "it's", "'"},
      {"a;b", "a;b", ";"},
      {"a=b", "a=b", "="},
      {"tab\there", "tab\there", "\t"},
  };
  for (const Case& c : cases) {
    std::string unreadable;
    EXPECT_EQ(dependencyFilePath(c.path, unreadable), c.spelled) << c.path;
    EXPECT_EQ(unreadable, c.unreadable) << c.path;
  }
  std::string unreadable;
  for (const char* path : {"line\nbreak", "carriage\rreturn", "ends\\"}) {
    EXPECT_THROW(dependencyFilePath(path, unreadable), ProducerError) << path;
  }
}

TEST(DependencyFile, OneRulePerInputSoThatOneUnreadableNameHidesNoOther) {
  std::vector<std::string> warnings;
  std::string text = dependencyFileText("out dir/app.exe", {"in/a", "in/b=c", "in/d"}, warnings);
  EXPECT_EQ(text, "out\\ dir/app.exe: in/a\nout\\ dir/app.exe: in/b=c\nout\\ dir/app.exe: in/d\n");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("in/b=c: the character '='"), std::string::npos) << warnings[0];
  EXPECT_THROW(dependencyFileText("a;b.exe", {"x"}, warnings), ProducerError);
}

}  // namespace
