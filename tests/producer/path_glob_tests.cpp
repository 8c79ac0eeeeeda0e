// The patterns of --exclude: what *, ?, ** and **/ match.
#include <gtest/gtest.h>

#include <string>

#include "producer/payload/path_glob.h"

namespace {

TEST(PathGlob, EachWildcardMatchesWhatTheHelpSays) {
  struct Case {
    const char* glob;
    const char* path;
    bool matches;
  } cases[] = {
      {"*.pdb", "a.pdb", true},          {"*.pdb", "lib/a.pdb", false},    {"*", "", true},
      {"*", "a/b", false},               {"lib/*", "lib/a", true},         {"lib/*", "lib/a/b", false},
      {"?", "a", true},                  {"?", "", false},                 {"?", "/", false},
      {"?.txt", "\xc3\x9c.txt", true},   {"??.txt", "\xc3\x9c.txt", false},  // one character, two bytes
      {"**", "a/b/c", true},             {"**.pdb", "a/b/c.pdb", true},    {"a**", "a/b", true},
      {"**/*.pdb", "c.pdb", true},       {"**/*.pdb", "a/b/c.pdb", true},  {"**/c", "ac", false},
      {"a/**/b", "a/b", true},           {"a/**/b", "a/x/y/b", true},      {"a/**/b", "ab", false},
      {"a/**", "a/x/y", true},           {"a/**", "a", false},             {"log?", "logs", true},
      {"data", "data", true},            {"data", "database", false},      {"Data", "data", false},
      {"[ab]", "[ab]", true},            {"[ab]", "a", false},             {"a\\*", "a\\b", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(globMatches(c.glob, c.path), c.matches) << c.glob << " against " << c.path;
  }
}

// Many stars against a long path that they almost match: the table matcher
// answers at once, where a backtracking one would not finish.
TEST(PathGlob, AnAlmostMatchingPatternOfManyStars) {
  std::string glob, path(4000, 'a');
  for (int i = 0; i < 40; ++i) glob += "*a**";
  EXPECT_FALSE(globMatches(glob + "b", path));
  EXPECT_TRUE(globMatches(glob, path));
}

}  // namespace
