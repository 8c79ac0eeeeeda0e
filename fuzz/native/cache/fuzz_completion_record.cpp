// Fuzz target: the check of a cache directory against a completion record
// of the fuzzer's choosing (the file a user-writable folder holds), over a
// fixed tree. Besides the sanitizers' findings, the stand-in aborts on any
// path outside the cache directory; after the check, a passing record must
// have given a main program inside it, and every record handle but the one
// kept must be closed.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "launcher/cache/completion_record.h"
#include "cache_stand_in.h"
#include "launcher/shared/launcher_state.h"
#include "stand_in/run_control.h"

static bool passed;

static void check() {
  std::u16string t = cachefs::cacheDirectory();
  std::vector<wchar_t> units(t.begin(), t.end());
  units.push_back(0);
  passed = cacheDirectoryIsComplete(units.data());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  memset(&launcherState, 0, sizeof launcherState);
  memcpy(launcherState.cacheDigest, cachefs::expectedDigest(), kCacheDigestChars);
  cachefs::resetTree(std::string(reinterpret_cast<const char*>(data), size));
  RunRecord run = runGuarded(check);
  if (run.ending != RunEnding::Returned) {
    fprintf(stderr, "the check ended the process (%s)\n", run.standardOutput.c_str());
    abort();
  }
  uint32_t kept = passed ? 1 : 0;
  if (cachefs::openRecordHandles() != kept) {
    fprintf(stderr, "%u record handles open after the check, %u expected\n", cachefs::openRecordHandles(), kept);
    abort();
  }
  if (passed) {
    std::u16string first(reinterpret_cast<const char16_t*>(launcherState.firstEntryPath));
    std::u16string prefix = cachefs::cacheDirectory() + u"\\";
    bool inside = first.size() > prefix.size() && first.compare(0, prefix.size(), prefix) == 0 &&
                  first.find(u"..") == std::u16string::npos && first.find(u':', 2) == std::u16string::npos;
    if (!inside) {
      fprintf(stderr, "a passing record's main program is not inside the cache directory: %s\n",
              utf8FromUnits(first.c_str()).c_str());
      abort();
    }
  }
  return 0;
}
