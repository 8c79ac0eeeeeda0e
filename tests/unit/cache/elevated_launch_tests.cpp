// Whether a launch may run the files of its cache directory, by what the
// process's token says and the system it runs on.
#include <gtest/gtest.h>

#include "launcher/cache/elevated_launch.h"
#include "tests/fakes/platform_fakes.h"

namespace {

struct TokenCase {
  const char* what;
  bool underWine;
  uint32_t queryError;
  bool elevated;
  bool mayRun;
};

const TokenCase kCases[] = {
    {"an unelevated launch on Windows", false, 0, false, true},
    {"an elevated launch on Windows", false, 0, true, false},
    {"a token that cannot be asked, on Windows", false, 5, false, false},
    {"an elevated launch under Wine, where every process is", true, 0, true, true},
    {"an unelevated launch under Wine", true, 0, false, true},
    {"a token that cannot be asked, under Wine", true, 5, false, true},
};

TEST(ElevatedLaunch, RunsCachedFilesOnlyWhereNoUnelevatedProgramOfTheUserGainsByIt) {
  for (const TokenCase& tokenCase : kCases) {
    fakeRunsUnderWine = tokenCase.underWine;
    fakeTokenError = tokenCase.queryError;
    fakeTokenElevated = tokenCase.elevated;
    EXPECT_EQ(cachedFilesMayRun(), tokenCase.mayRun) << tokenCase.what;
  }
}

}  // namespace
