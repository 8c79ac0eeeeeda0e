// The parts of the output's look that read outside input: the execution
// level of a manifest (which must take the two values and nothing else), the
// version information's binary form, and .ico files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "producer/host/byte_io.h"
#include "producer/host/errors.h"
#include "producer/pe/icon_group.h"
#include "producer/pe/manifest_level.h"
#include "producer/pe/resource_tree.h"
#include "producer/pe/version_info.h"
#include "tests/producer/test_support.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string textOf(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

struct ManifestCase {
  const char* what;
  std::string manifest;
  bool found;
  const char* level;
  const char* uiAccess;
};

const std::string kTrust = "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">";

TEST(ManifestLevel, OnlyTheFirstRealElementCountsAndOnlyItsTwoValues) {
  const std::vector<ManifestCase> cases = {
      {"plain", kTrust + "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/></assembly>",
       true, "requireAdministrator", "false"},
      {"prefixed, single quotes, spread over lines",
       kTrust + "<v3:requestedExecutionLevel\n   level='highestAvailable'\r\n\tuiAccess = 'true' /></assembly>", true,
       "highestAvailable", "true"},
      {"uiAccess missing", kTrust + "<requestedExecutionLevel level=\"asInvoker\"></requestedExecutionLevel>", true,
       "asInvoker", "false"},
      {"inside a comment, then the real one",
       "<!-- <requestedExecutionLevel level=\"requireAdministrator\"/> -->" + kTrust +
           "<requestedExecutionLevel level=\"highestAvailable\"/>",
       true, "highestAvailable", "false"},
      {"inside CDATA and a processing instruction only",
       kTrust + "<x><![CDATA[<requestedExecutionLevel level=\"requireAdministrator\"/>]]></x>"
                "<?pi <requestedExecutionLevel level=\"requireAdministrator\"/> ?></assembly>",
       false, "", ""},
      {"a '>' inside an earlier attribute value",
       kTrust + "<description text=\"a > b <requestedExecutionLevel level='requireAdministrator'/>\"/>"
                "<requestedExecutionLevel level=\"asInvoker\"/>",
       true, "asInvoker", "false"},
      {"an unterminated comment hides the rest",
       kTrust + "<!-- <requestedExecutionLevel level=\"asInvoker\"/> <requestedExecutionLevel level=\"requireAdministrator\"/>",
       false, "", ""},
      {"a similar name is another element", kTrust + "<requestedExecutionLevels level=\"requireAdministrator\"/>",
       false, "", ""},
      {"level of another letter case", kTrust + "<requestedExecutionLevel level=\"RequireAdministrator\"/>", false,
       "", ""},
      {"a value that tries to carry more markup",
       kTrust + "<requestedExecutionLevel level=\"asInvoker&quot;/&gt;&lt;dependency\"/>", false, "", ""},
      {"uiAccess beyond true and false", kTrust + "<requestedExecutionLevel level=\"asInvoker\" uiAccess=\"yes\"/>",
       false, "", ""},
      {"a space around the value", kTrust + "<requestedExecutionLevel level=\" asInvoker\"/>", false, "", ""},
      {"no element", kTrust + "</assembly>", false, "", ""},
      {"garbage", std::string("\x00\x01<<<>>>\"'", 11), false, "", ""},
  };
  for (const ManifestCase& c : cases) {
    SCOPED_TRACE(c.what);
    ExecutionLevel level;
    level.level = "unchanged";
    std::string problem;
    bool found = readExecutionLevel(bytesOf(c.manifest), level, problem);
    EXPECT_EQ(found, c.found) << problem;
    if (c.found) {
      EXPECT_EQ(level.level, c.level);
      EXPECT_EQ(level.uiAccess, c.uiAccess);
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_EQ(level.level, "unchanged");
    }
  }
}

TEST(ManifestLevel, ReadsUtf16WithItsByteOrderMark) {
  std::string text = kTrust + "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"true\"/>";
  std::vector<uint8_t> utf16 = {0xFF, 0xFE};
  for (char c : "\xC3\xA9" + text) {  // a unit beyond ASCII first
    utf16.push_back(static_cast<uint8_t>(c));
    utf16.push_back(0);
  }
  ExecutionLevel level;
  std::string problem;
  ASSERT_TRUE(readExecutionLevel(utf16, level, problem)) << problem;
  EXPECT_EQ(level.level, "requireAdministrator");
  EXPECT_EQ(level.uiAccess, "true");
}

TEST(ManifestLevel, WritingChangesTheTwoValuesAndNothingElse) {
  const std::string before = "<?xml version=\"1.0\"?>\n<!-- level=\"asInvoker\" -->\n" + kTrust +
                             "\n  <requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\"/>\n"
                             "  <supportedOS Id=\"{x}\"/>\n</assembly>\n";
  ExecutionLevel level{"requireAdministrator", "true"};
  std::string after = textOf(withExecutionLevel(bytesOf(before), level, "stub"));
  std::string expected = before;
  const std::string old = "level=\"asInvoker\" uiAccess=\"false\"/>";
  expected.replace(expected.find(old), old.size(), "level=\"requireAdministrator\" uiAccess=\"true\"/>");
  EXPECT_EQ(after, expected);
  // The same values again: byte for byte the input.
  EXPECT_EQ(textOf(withExecutionLevel(bytesOf(before), ExecutionLevel(), "stub")), before);
}

TEST(ManifestLevel, AnElementIsAddedWhereThereIsNone) {
  ExecutionLevel level{"highestAvailable", "false"};
  for (const std::string& manifest : {kTrust + "\n  <x/>\n</assembly>\n", std::string()}) {
    std::vector<uint8_t> written = withExecutionLevel(bytesOf(manifest), level, "stub");
    ExecutionLevel back;
    std::string problem;
    ASSERT_TRUE(readExecutionLevel(written, back, problem)) << textOf(written);
    EXPECT_EQ(back, level);
    if (!manifest.empty()) EXPECT_EQ(textOf(written).find(kTrust + "\n  <x/>\n"), 0u);
  }
  EXPECT_THROW(withExecutionLevel(bytesOf("<notAnAssembly/>"), level, "stub"), ProducerError);
  EXPECT_THROW(withExecutionLevel({0xFF, 0xFE, '<', 0}, level, "stub"), ProducerError);
}

// The stub's version information, as the resource compiler wrote it.
std::vector<uint8_t> stubVersion() {
  std::vector<uint8_t> stub = readFile(stubPath());
  MemorySource source(stub);
  PeImage image = readPeImage(source, "stub");
  std::vector<ResourceLocation> found = findResources(image, source, kResourceVersion, kVersionInfoId);
  EXPECT_EQ(found.size(), 1u);
  return found.empty() ? std::vector<uint8_t>() : readResourceData(source, found[0]);
}

std::u16string stringOf(const VersionInfo& info, const std::u16string& key) {
  for (const auto& entry : info.tables.at(0).strings) {
    if (entry.first == key) return entry.second;
  }
  return u"<missing>";
}

TEST(VersionInfo, TheResourceCompilersFormReadsAndWritesBackTheSame) {
  std::vector<uint8_t> bytes = stubVersion();
  VersionInfo info;
  std::string problem;
  ASSERT_TRUE(parseVersionInfo(bytes, info, problem)) << problem;
  EXPECT_TRUE(info.hasFixed);
  ASSERT_EQ(info.tables.size(), 1u);
  EXPECT_EQ(info.tables[0].key, u"000004b0");
  EXPECT_EQ(info.tables[0].strings.size(), 8u);
  EXPECT_EQ(info.translations, (std::vector<uint8_t>{0x00, 0x00, 0xB0, 0x04}));
  EXPECT_EQ(serializeVersionInfo(info), bytes);
}

TEST(VersionInfo, StringsAndFixedVersionsAreSet) {
  VersionInfo info;
  std::string problem;
  ASSERT_TRUE(parseVersionInfo(stubVersion(), info, problem));
  std::array<uint32_t, 13> fixedBefore = info.fixed;
  setVersionString(info, "CompanyName", u"Ünïcødé & Co");
  setVersionString(info, "FileVersion", u"10.20.30.40");
  setVersionString(info, "ProductVersion", u"7.1");
  VersionInfo back;
  ASSERT_TRUE(parseVersionInfo(serializeVersionInfo(info), back, problem)) << problem;
  EXPECT_EQ(stringOf(back, u"CompanyName"), u"Ünïcødé & Co");
  EXPECT_EQ(stringOf(back, u"FileVersion"), u"10.20.30.40");
  EXPECT_EQ(back.fixed[2], (10u << 16) | 20u);
  EXPECT_EQ(back.fixed[3], (30u << 16) | 40u);
  EXPECT_EQ(back.fixed[4], 7u << 16 | 1u);
  EXPECT_EQ(back.fixed[5], 0u);
  // A version that is not dotted numbers sets the string only.
  for (const std::u16string& text : {u"2.0 beta", u"1..2", u"1.2.3.4.5", u"65536", u""}) {
    VersionInfo copy = back;
    setVersionString(copy, "FileVersion", text);
    EXPECT_EQ(copy.fixed[2], back.fixed[2]);
    EXPECT_EQ(stringOf(copy, u"FileVersion"), text);
  }
  EXPECT_EQ(back.fixed[6], fixedBefore[6]);  // flags and the rest stay
}

TEST(VersionInfo, ANewOneHasATableForTheNeutralLanguage) {
  VersionInfo info = emptyVersionInfo();
  setVersionString(info, "ProductName", u"Tool");
  VersionInfo back;
  std::string problem;
  ASSERT_TRUE(parseVersionInfo(serializeVersionInfo(info), back, problem)) << problem;
  ASSERT_EQ(back.tables.size(), 1u);
  EXPECT_EQ(back.tables[0].key, u"000004b0");
  EXPECT_EQ(stringOf(back, u"ProductName"), u"Tool");
  EXPECT_EQ(back.fixed[0], 0xFEEF04BDu);
}

TEST(VersionInfo, DamagedFormsAreRefusedAndTooLargeOnesNotWritten) {
  std::vector<uint8_t> bytes = stubVersion();
  std::vector<std::vector<uint8_t>> damaged = {
      {}, std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40), std::vector<uint8_t>(100, 0xFF)};
  std::vector<uint8_t> longer = bytes;
  storeLe16(longer.data(), static_cast<uint16_t>(bytes.size() + 100));  // a length past the end
  damaged.push_back(longer);
  std::vector<uint8_t> signature = bytes;
  signature[40] ^= 0xFF;  // inside VS_FIXEDFILEINFO's signature
  damaged.push_back(signature);
  for (const auto& each : damaged) {
    VersionInfo info;
    std::string problem;
    EXPECT_FALSE(parseVersionInfo(each, info, problem));
    EXPECT_NE(problem, "");
  }
  VersionInfo info = emptyVersionInfo();
  setVersionString(info, "LegalCopyright", std::u16string(40000, u'x'));
  EXPECT_THROW(serializeVersionInfo(info), ProducerError);
}

std::vector<uint8_t> icoWith(uint16_t type, const std::vector<std::vector<uint8_t>>& images) {
  std::vector<uint8_t> out(6 + 16 * images.size());
  storeLe16(&out[2], type);
  storeLe16(&out[4], static_cast<uint16_t>(images.size()));
  for (size_t i = 0; i < images.size(); ++i) {
    out[6 + 16 * i] = static_cast<uint8_t>(16 * (i + 1));
    storeLe32(&out[6 + 16 * i + 8], static_cast<uint32_t>(images[i].size()));
    storeLe32(&out[6 + 16 * i + 12], static_cast<uint32_t>(out.size()));
    out.insert(out.end(), images[i].begin(), images[i].end());
  }
  return out;
}

TEST(IconFile, ImagesAreTakenWholeAndBadFilesRefusedWithTheReason) {
  std::vector<uint8_t> dib(40 + 64, 7);
  storeLe32(dib.data(), 40);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3};
  IconGroup group = parseIconFile(icoWith(1, {dib, png}), "two.ico");
  ASSERT_EQ(group.images.size(), 2u);
  EXPECT_EQ(group.images[0].data, dib);
  EXPECT_EQ(group.images[0].width, 16);
  EXPECT_EQ(group.images[1].data, png);

  std::vector<uint8_t> two = icoWith(1, {dib, png});
  std::vector<uint8_t> cut(two.begin(), two.begin() + 30);
  std::vector<uint8_t> outside = icoWith(1, {dib});
  storeLe32(&outside[6 + 8], 4096);
  const std::vector<std::pair<std::vector<uint8_t>, std::string>> bad = {
      {bytesOf("hello"), "shorter than its 6-byte header"},
      {bytesOf("<html>not an icon</html>"), "no icon header"},
      {icoWith(2, {dib}), "a cursor, not an icon"},
      {icoWith(1, {}), "it holds no image"},
      {cut, "is cut off"},
      {outside, "image 1 lies outside the file"},
      {icoWith(1, {png, bytesOf("just some text that is long enough to be anything at all")}),
       "image 2 is neither a PNG nor a DIB"},
  };
  for (const auto& [bytes, reason] : bad) {
    try {
      parseIconFile(bytes, "bad.ico");
      ADD_FAILURE() << reason;
    } catch (const ProducerError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("bad.ico: not a usable .ico file (", 0), 0u) << error.what();
      EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
    }
  }
}

}  // namespace
