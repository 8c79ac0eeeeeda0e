// How --depfile spells paths, checked against what make and ninja read
// (build_tool_tests.py runs make, ninja and CMake on real dependency files).
#include <gtest/gtest.h>

#include <vector>

#include "producer/cli/dependency_file.h"
#include "producer/host/errors.h"

namespace {

TEST(DependencyFile, PathsAreSpelledAsMakeAndNinjaReadThem) {
  struct Case {
    const char* path;
    const char* prerequisite;
    const char* target;
    const char* unreadable;
  } cases[] = {
      {"app/hello.exe", "app/hello.exe", "app/hello.exe", ""},
      {"my app/a b.txt", "my\\ app/a\\ b.txt", "my\\ app/a\\ b.txt", ""},
      {"a#b", "a\\#b", "a\\#b", ""},
      {"cost$5", "cost$$5", "cost$$5", ""},
      {"C:/app/x", "C\\:/app/x", "C\\:/app/x", ""},
      {"50%.txt", "50%.txt", "50\\%.txt", ""},  // a '%' in a target would make a pattern rule
      {"back\\ slash", "back\\\\\\ slash", "back\\\\\\ slash", ""},  // the backslash kept before an escaped space
      {"back\\slash", "back\\slash", "back\\slash", ""},
      {"p,q(r)s[t]u!v~w@x+y {}", "p,q(r)s[t]u!v~w@x+y\\ {}", "p,q(r)s[t]u!v~w@x+y\\ {}", ""},
      {"\xc3\xa4.txt", "\xc3\xa4.txt", "\xc3\xa4.txt", ""},
      {"R&D", "R&D", "R&D", "&"},
      {"it's", "it's", "it's", "'"},
      {"a;b", "a;b", "a;b", ";"},
      {"a=b", "a=b", "a=b", "="},
      {"tab\there", "tab\there", "tab\there", "\t"},
      {"back\\:colon", "back\\\\\\:colon", "back\\\\\\:colon", ""},
      {"back\\#hash", "back\\\\\\#hash", "back\\\\\\#hash", "\\#"},  // Make halves the backslashes, Ninja keeps them
  };
  for (const Case& c : cases) {
    std::string unreadable;
    EXPECT_EQ(dependencyFilePath(c.path, DependencyFileRole::Prerequisite, unreadable), c.prerequisite) << c.path;
    EXPECT_EQ(unreadable, c.unreadable) << c.path;
    EXPECT_EQ(dependencyFilePath(c.path, DependencyFileRole::Target, unreadable), c.target) << c.path;
  }
  std::string unreadable;
  for (const char* path : {"line\nbreak", "carriage\rreturn", "ends\\"}) {
    EXPECT_THROW(dependencyFilePath(path, DependencyFileRole::Prerequisite, unreadable), ProducerError) << path;
  }
}

TEST(DependencyFile, OneRulePerInputThenAnEmptyRuleForEach) {
  std::vector<std::string> warnings;
  std::string text = dependencyFileText("out dir/app%.exe", {"in/a", "in/b=c", "in/d%"}, warnings);
  EXPECT_EQ(text,
            "out\\ dir/app\\%.exe: in/a\n"
            "out\\ dir/app\\%.exe: in/b=c\n"
            "out\\ dir/app\\%.exe: in/d%\n"
            "\n"
            "in/a:\n"
            "in/b=c:\n"
            "in/d\\%:\n");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("in/b=c: the character '='"), std::string::npos) << warnings[0];
  EXPECT_THROW(dependencyFileText("a;b.exe", {"x"}, warnings), ProducerError);
}

}  // namespace
