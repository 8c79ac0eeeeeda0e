// The directory listings' results on a real tree: 0 after the last entry,
// kPlatformListingStopped when the visit stops, the system's code of a
// failure as the failing call gave it, whatever the visit or the clean-up
// after it leaves as the thread's last error.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>

#include "launcher/platform/cache_files.h"
#include "launcher/platform/directory_listing.h"
#include "tests/harness/scratch.h"

namespace {

// Records every name; stops after `stopAfter` of them (never when 0); leaves
// `lastError` as the thread's last error after each.
struct Visit {
  std::set<std::wstring> names;
  size_t stopAfter = 0;
  DWORD lastError = ERROR_ACCESS_DENIED;
};

bool visitEntry(void* context, const PlatformListedItem& item) {
  Visit& visit = *static_cast<Visit*>(context);
  visit.names.insert(item.name);
  SetLastError(visit.lastError);
  return visit.stopAfter == 0 || visit.names.size() < visit.stopAfter;
}

class DirectoryListing : public testing::Test {
 protected:
  void SetUp() override {
    root = makeScratchDirectory(L"listing");
    ASSERT_TRUE(writeFileBytes(root + L"\\a.txt", "a"));
    ASSERT_TRUE(writeFileBytes(root + L"\\b.txt", "bb"));
    ASSERT_TRUE(CreateDirectoryW((root + L"\\sub").c_str(), nullptr));
  }
  void TearDown() override { removeTree(root); }
  std::wstring root;
};

TEST_F(DirectoryListing, ReturnsZeroOnceEveryEntryIsVisitedWhateverTheVisitLeftAsLastError) {
  Visit visit;
  EXPECT_EQ(platformListDirectory(root.c_str(), visitEntry, &visit), 0u);
  EXPECT_EQ(visit.names, (std::set<std::wstring>{L"a.txt", L"b.txt", L"sub"}));
}

TEST_F(DirectoryListing, AStoppedListingIsToldApartFromAFailure) {
  Visit visit;
  visit.stopAfter = 1;
  EXPECT_EQ(platformListDirectory(root.c_str(), visitEntry, &visit), kPlatformListingStopped);
  EXPECT_EQ(visit.names.size(), 1u);
}

TEST_F(DirectoryListing, AFailedOpenReturnsItsOwnCode) {
  struct Case {
    std::wstring path;
    uint32_t code;
  };
  const Case cases[] = {
      {root + L"\\missing", ERROR_FILE_NOT_FOUND},
      {root + L"\\missing\\below", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    Visit visit;
    SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(platformListDirectory(c.path.c_str(), visitEntry, &visit), c.code) << narrow(c.path);
    EXPECT_TRUE(visit.names.empty());
  }
}

TEST_F(DirectoryListing, AnOpenDirectoryIsListedWithTheSameResults) {
  HANDLE directory = CreateFileW(root.c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  ASSERT_NE(directory, INVALID_HANDLE_VALUE);
  Visit whole;
  EXPECT_EQ(platformListOpenDirectory(directory, visitEntry, &whole), 0u);
  EXPECT_EQ(whole.names.size(), 3u);
  Visit stopped;
  stopped.stopAfter = 2;
  EXPECT_EQ(platformListOpenDirectory(directory, visitEntry, &stopped), kPlatformListingStopped);
  EXPECT_EQ(stopped.names.size(), 2u);
  CloseHandle(directory);
}

}  // namespace
