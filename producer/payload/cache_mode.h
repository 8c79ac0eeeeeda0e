// The cached mode's record in a packed executable (format/cache_format.h):
// the name and digest of the directory the launcher keeps the application
// in, the record's bytes, and reading them back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// <name> of the cache directory for a main program's entry name: its file
// name without the extension, every unit that is not an ASCII letter, digit,
// '-', '_' or '.' replaced by '_' ("app" when nothing is left).
std::string cacheProgramName(const std::u16string& mainEntryName);

// The 16 lower-case hex digits of the first 8 bytes of `sha256`.
std::string cacheDigestText(const std::array<uint8_t, 32>& sha256);

// "{LOCAL_APPDATA}\kestav-onefile\<name>-<digest>".
std::u16string cacheTemplate(const std::string& name, const std::string& digest);

// The mode record resource's bytes for the cached mode: version 1 when the
// child gets the launcher's command line, version 2 when it gets its own
// name (childNamesItself), which an older stub refuses.
std::vector<uint8_t> cacheModeRecord(const std::string& digest, const std::u16string& templateText,
                                     bool childNamesItself = false);

// The version 2 record of an executable that runs in the temporary mode and
// gives the child its own name.
std::vector<uint8_t> temporaryModeRecord();

struct CacheModeRecord {
  bool cached = true;  // false: a version 2 record of the temporary mode
  bool childNamesItself = false;
  std::string digest;
  std::u16string templateText;  // empty in the temporary mode
};

// Reads a mode record back; throws ProducerError "LABEL: ..." for one that
// the launcher would refuse.
CacheModeRecord readCacheModeRecord(const std::vector<uint8_t>& bytes, const std::string& label);

// Whether `name` (an entry name) is the completion record's, in any letter
// case: a cached payload cannot carry such an entry.
bool isCompletionRecordName(const std::u16string& name);
