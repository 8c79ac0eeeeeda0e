// The cached executable's order of entries: the main program first, the
// large files spread evenly among the small ones, each kind in name order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "producer/payload/entry_order.h"

namespace {

FolderEntry entry(const std::u16string& name, uint64_t size) {
  FolderEntry made;
  made.name = name;
  made.size = size;
  return made;
}

std::u16string order(const std::vector<FolderEntry>& entries) {
  std::u16string names;
  for (const FolderEntry& e : entries) names += (names.empty() ? u"" : u" ") + e.name;
  return names;
}

constexpr uint64_t kLarge = kSpreadEntryBytes;
constexpr uint64_t kSmall = kSpreadEntryBytes - 1;

TEST(EntryOrder, LargeFilesAreSpreadEvenlyAmongTheSmallOnesAfterTheMainProgram) {
  struct Case {
    std::vector<FolderEntry> entries;
    std::u16string expected;
  };
  std::vector<Case> cases = {
      // Three large DLLs together at the front of the names, six small
      // files after them: each large file in the middle of its two.
      {{entry(u"app.exe", kLarge), entry(u"bin\\a.dll", kLarge), entry(u"bin\\b.dll", kLarge + 5),
        entry(u"bin\\c.dll", 1u << 30), entry(u"lib\\1", kSmall), entry(u"lib\\2", 0), entry(u"lib\\3", 10),
        entry(u"lib\\4", 10), entry(u"lib\\5", 10), entry(u"lib\\6", 10)},
       u"app.exe lib\\1 bin\\a.dll lib\\2 lib\\3 bin\\b.dll lib\\4 lib\\5 bin\\c.dll lib\\6"},
      // Only small files, or only large ones: the name order as it was.
      {{entry(u"app.exe", 1), entry(u"a", 1), entry(u"b", 2), entry(u"c", 3)}, u"app.exe a b c"},
      {{entry(u"app.exe", 1), entry(u"a", kLarge), entry(u"b", kLarge)}, u"app.exe a b"},
      // More large files than small ones: the small ones stay spread too;
      // a lone large file lies halfway.
      {{entry(u"app.exe", 1), entry(u"a", kLarge), entry(u"b", kLarge), entry(u"c", kLarge), entry(u"d", kLarge),
        entry(u"x", 1), entry(u"y", 1)},
       u"app.exe x a b y c d"},
      // The main program alone, or with one other file.
      {{entry(u"app.exe", kLarge)}, u"app.exe"},
      {{entry(u"app.exe", 1), entry(u"big", kLarge)}, u"app.exe big"},
      {{entry(u"app.exe", 1), entry(u"a", 1), entry(u"big", kLarge), entry(u"c", 1), entry(u"d", 1), entry(u"e", 1)},
       u"app.exe a c big d e"},
  };
  for (Case& c : cases) {
    spreadLargeEntries(c.entries);
    EXPECT_EQ(order(c.entries), c.expected);
  }
}

}  // namespace
