// Fuzz target: the mode record read from the executable's resources, of the
// fuzzer's choosing. The reader either finds a record it accepts, with a
// lower-case hexadecimal digest and a terminated template of the length the
// record gives, or ends the launch with its one message and status 2.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "launcher/cache/mode_record.h"
#include "cache_stand_in.h"
#include "launcher/shared/launcher_state.h"
#include "stand_in/run_control.h"

static bool accepted;

static void read() { accepted = readCacheModeRecord(); }

[[noreturn]] static void fault(const char* what) {
  fprintf(stderr, "%s\n", what);
  abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  memset(&launcherState, 0, sizeof launcherState);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  cachefs::setModeRecord(bytes, true);
  RunRecord run = runGuarded(read);
  if (run.ending == RunEnding::Aborted) fault("the reader aborted");
  if (run.ending == RunEnding::Exited) {
    if (run.exitStatus != 2 || run.standardOutput != "Error, couldn't read the cache mode record.\n") {
      fprintf(stderr, "status %d, output \"%s\"\n", run.exitStatus, run.standardOutput.c_str());
      fault("a damaged record ended the launch otherwise than with its message");
    }
    return 0;
  }
  if (!accepted) fault("a record that is there was taken for none");
  if (size < kCacheModeHeaderSize) fault("a record shorter than its fixed fields was accepted");
  for (uint32_t i = 0; i < kCacheDigestChars; ++i) {
    if (!cacheIsDigestDigit(static_cast<uint8_t>(launcherState.cacheDigest[i]))) fault("a digest digit was accepted");
  }
  uint32_t units = data[kCacheModeTemplateUnitsOffset] | (data[kCacheModeTemplateUnitsOffset + 1] << 8);
  if (units + 1 > kPathCapacity) fault("a template longer than a path was accepted");
  size_t length = 0;
  while (length < kPathCapacity && launcherState.cacheTemplate[length] != 0) ++length;
  if (length != units || units == 0) fault("the template's length is not the record's");
  if (kCacheModeHeaderSize + 2 * (units + 1) > size) fault("a template reaching past the record was accepted");
  return 0;
}
