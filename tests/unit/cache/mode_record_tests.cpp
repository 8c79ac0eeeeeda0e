// The mode record read from the executable's resources: sound records give
// the digest and the template, an executable without one runs in the
// temporary mode, and every damaged one ends the launch with its message.
#include <gtest/gtest.h>

#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "launcher/cache/mode_record.h"
#include "launcher/child/child_command_line.h"
#include "launcher/platform/process_start.h"
#include "format/payload_format.h"
#include "launcher/shared/launcher_state.h"
#include "tests/fakes/platform_fakes.h"
#include "tests/unit/cache/record_builder.h"

namespace {

const std::string kDigest = "0123456789abcdef";
const std::u16string kTemplate = u"{LOCAL_APPDATA}\\kestav-onefile\\app-0123456789abcdef";

ModeRecordParts soundParts() {
  ModeRecordParts parts;
  parts.digest = kDigest;
  parts.templateText = kTemplate;
  return parts;
}

std::string le16(uint16_t value) { return std::string{static_cast<char>(value & 0xff), static_cast<char>(value >> 8)}; }

// The version 2 record of the cached mode with the child's own name.
ModeRecordParts childNameParts() {
  ModeRecordParts parts = soundParts();
  parts.version = kCacheModeVersionWithArgv0;
  parts.trailer = le16(kCacheArgv0Child);
  return parts;
}

// The version 2 record of the temporary mode: '0' digits, no template.
ModeRecordParts temporaryParts() {
  ModeRecordParts parts = childNameParts();
  parts.mode = kCacheModeTemporary;
  parts.digest = std::string(kCacheDigestChars, '0');
  parts.templateText.clear();
  return parts;
}

void install(const std::string& bytes) {
  fakeResources.clear();
  fakeResources[{kPayloadResourceType, kCacheModeResourceId}] = bytes;
}

class ModeRecord : public testing::Test {
 protected:
  void SetUp() override {
    memset(&launcherState, 0, sizeof launcherState);
    memset(&cacheMode, 0, sizeof cacheMode);
    fakeResources.clear();
  }
};

TEST_F(ModeRecord, NoRecordIsTheTemporaryMode) {
  fakeResources[{kPayloadResourceType, kPayloadResourceId}] = "QVH";
  EXPECT_FALSE(readCacheModeRecord());
  EXPECT_EQ(cacheMode.cacheTemplate[0], L'\0');
}

TEST_F(ModeRecord, ASoundRecordGivesTheDigestAndTheTemplate) {
  install(modeRecordBytes(soundParts()));
  ASSERT_TRUE(readCacheModeRecord());
  EXPECT_STREQ(cacheMode.cacheDigest, kDigest.c_str());
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(cacheMode.cacheTemplate)), kTemplate);
}

TEST_F(ModeRecord, ATemplateOfTheLongestLengthFits) {
  ModeRecordParts parts = soundParts();
  parts.templateText = std::u16string(kPathCapacity - 1, u'x');
  install(modeRecordBytes(parts));
  ASSERT_TRUE(readCacheModeRecord());
  EXPECT_EQ(wcslen(cacheMode.cacheTemplate), kPathCapacity - 1);
}

// Each record is read in a process of its own (the setting is one-way): its
// exit code tells the mode read (1 cached) and whether the child's command
// line is the launcher's (+2 when it is the child's own).
TEST(ModeRecordDeathTest, TheSettingOfTheChildsName) {
  struct Case {
    const char* what;
    ModeRecordParts parts;
    int code;
  };
  ModeRecordParts launcherSetting = childNameParts();
  launcherSetting.trailer = le16(kCacheArgv0Launcher);
  const Case cases[] = {
      {"version 1: the launcher's line", soundParts(), 1},
      {"version 2, cached, the child's name", childNameParts(), 1 + 2},
      {"version 2, cached, the launcher's line", launcherSetting, 1},
      {"version 2, temporary, the child's name", temporaryParts(), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    install(modeRecordBytes(c.parts));
    EXPECT_EXIT(
        {
          int cached = readCacheModeRecord() ? 1 : 0;
          exit(cached + (childCommandLine() != platformCommandLine() ? 2 : 0));
        },
        testing::ExitedWithCode(c.code), "");
  }
}

TEST(ModeRecordDeathTest, DamagedRecordsEndTheLaunch) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  auto with = [](void (*change)(ModeRecordParts&)) {
    ModeRecordParts parts = soundParts();
    change(parts);
    return modeRecordBytes(parts);
  };
  std::string sound = modeRecordBytes(soundParts());
  const Case cases[] = {
      {"empty", ""},
      {"shorter than its fixed fields", sound.substr(0, kCacheModeHeaderSize - 1)},
      {"another magic", with([](ModeRecordParts& p) { p.magic = "KOFX"; })},
      // A later version, as a stub that knows only version 1 sees version 2.
      {"a later version", with([](ModeRecordParts& p) { p.version = kCacheModeVersionWithArgv0 + 1; })},
      {"version 2 without its setting", with([](ModeRecordParts& p) { p.version = kCacheModeVersionWithArgv0; })},
      {"another mode", with([](ModeRecordParts& p) { p.mode = 0; })},
      {"an upper-case digest", with([](ModeRecordParts& p) { p.digest = "0123456789ABCDEF"; })},
      {"a digest with another character", with([](ModeRecordParts& p) { p.digest = "0123456789abcdeg"; })},
      {"a digest with a zero byte", with([](ModeRecordParts& p) { p.digest = std::string("01234567\0" "9abcdef", 16); })},
      {"a zero-length template", with([](ModeRecordParts& p) { p.templateText.clear(); })},
      {"a length beyond the record", with([](ModeRecordParts& p) { p.unitsOverride = kTemplate.size() + 1; })},
      {"cut off inside the template", sound.substr(0, sound.size() - 3)},
      {"no terminator", with([](ModeRecordParts& p) { p.terminated = false; })},
      {"a zero unit inside the template", with([](ModeRecordParts& p) { p.templateText[5] = u'\0'; })},
      {"a length one short of the template", with([](ModeRecordParts& p) { p.unitsOverride = kTemplate.size() - 1; })},
      {"version 2, an unknown setting", [] {
         ModeRecordParts parts = childNameParts();
         parts.trailer = le16(2);
         return modeRecordBytes(parts);
       }()},
      {"version 2, a setting cut short", modeRecordBytes(childNameParts()).substr(0, modeRecordBytes(childNameParts()).size() - 1)},
      {"version 2, temporary with a template", [] {
         ModeRecordParts parts = temporaryParts();
         parts.templateText = kTemplate;
         return modeRecordBytes(parts);
       }()},
      {"version 2, another mode", [] {
         ModeRecordParts parts = childNameParts();
         parts.mode = 2;
         return modeRecordBytes(parts);
       }()},
      {"a template that does not fit a path", with([](ModeRecordParts& p) {
         p.templateText = std::u16string(kPathCapacity, u'x');
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    install(c.bytes);
    // The report goes to standard output, which the death test does not
    // read: it is sent to standard error for the check.
    EXPECT_EXIT(
        {
          _dup2(_fileno(stderr), _fileno(stdout));
          readCacheModeRecord();
        },
        testing::ExitedWithCode(2), "^Error, couldn't read the cache mode record\\.");
  }
}

}  // namespace
