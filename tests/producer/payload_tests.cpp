// The payload end to end in process: a folder written as a payload and read
// back with the reader that list, verify and extract use; verify's verdict
// on sound and on damaged executables; extract's refusal of unsafe names.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

#include "producer/payload/entry_stream.h"
#include "producer/host/errors.h"
#include "producer/payload/folder_walk.h"
#include "producer/payload/name_check.h"
#include "producer/payload/frame_writer.h"
#include "producer/cli/read_back_commands.h"
#include "producer/payload/attached_payload.h"
#include "producer/payload/payload_writer.h"
#include "producer/pe/resource_writer.h"
#include "tests/harness/noise.h"
#include "tests/harness/packer_images.h"
#include "tests/producer/test_support.h"

namespace fs = std::filesystem;

namespace {

// Bytes that zstd cannot compress, so that they are stored as they are.
std::vector<uint8_t> incompressible(size_t size) {
  std::string bytes = noise(size, 2024);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

struct Entry {
  std::u16string name;
  std::vector<uint8_t> data;
};

// The payload resource for hand-made entries, with `tail` after the end
// marker inside the frame.
std::vector<uint8_t> payloadFor(const std::vector<Entry>& entries, const std::string& tail = "") {
  MemorySink sink;
  PayloadResourceWriter resource(sink);
  FrameSettings settings;
  settings.level = 3;
  ZstdFrameWriter frame(settings, resource);
  EntryStreamWriter stream(frame);
  for (const Entry& entry : entries) {
    stream.beginEntry(entry.name, entry.data.size());
    stream.writeData(entry.data.data(), entry.data.size());
  }
  stream.finish();
  frame.write(reinterpret_cast<const uint8_t*>(tail.data()), tail.size());
  frame.finish();
  resource.finish();
  return sink.bytes;
}

std::vector<Entry> readBack(const std::vector<uint8_t>& resource) {
  MemorySource source(resource);
  PayloadStream stream(source, 3, resource.size() - 3, "payload");
  std::vector<Entry> entries;
  bool complete = readPayloadEntries(stream, [&](const PayloadEntryHeader& header, const auto& readData) {
    Entry entry{header.name, {}};
    readData([&](const uint8_t* data, size_t size) { entry.data.insert(entry.data.end(), data, data + size); });
    EXPECT_EQ(entry.data.size(), header.size);
    entries.push_back(std::move(entry));
  });
  EXPECT_TRUE(complete);
  return entries;
}

std::string executableWith(const ScratchDirectory& scratch, const std::vector<uint8_t>& resource,
                           const char* name = "app.exe") {
  writeFile(scratch / name, buildImageWithResource(readFile(stubPath()), resource));
  return scratch / name;
}

int verify(const std::string& executable, std::string& errors) {
  std::ostringstream out, err;
  int status = verifyPayload(executable, false, out, err);
  errors = err.str();
  return status;
}

TEST(Payload, AFolderReadsBackFileForFile) {
  ScratchDirectory app;
  writeFile(app / "main.exe", sampleBytes(200000, 1));
  writeFile(app / "lib/big.dll", sampleBytes(3 << 20, 2));
  writeFile(app / "lib/empty", "");
  writeFile(app / "données/ü.txt", "umlaut");
  FolderContents contents = walkApplicationFolder(app.path(), "");
  FrameSettings settings;
  settings.level = 1;
  MemorySink sink;
  writeFolderPayload(contents, settings, sink);
  const std::vector<uint8_t>& resource = sink.bytes;
  ASSERT_GE(resource.size(), 11u);
  EXPECT_EQ(std::string(resource.begin(), resource.begin() + 3), "QVH");
  EXPECT_EQ(loadLe64(&resource[resource.size() - 8]), resource.size() - 8);
  EXPECT_EQ(resource[3 + 4], 0x04);
  EXPECT_EQ(resource[3 + 5], 0x88);
  std::vector<Entry> entries = readBack(resource);
  ASSERT_EQ(entries.size(), contents.entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].name, contents.entries[i].name);
    EXPECT_EQ(entries[i].data, readFile(contents.entries[i].hostPath)) << contents.entries[i].hostPath;
  }
  EXPECT_EQ(entries[0].name, u"main.exe");
  EXPECT_EQ(entries[1].name, u"donn\u00e9es\\\u00fc.txt");
}

TEST(Payload, AFileThatChangesSizeWhilePackingIsReported) {
  ScratchDirectory app;
  writeFile(app / "main.exe", "MZ");
  FolderContents contents = walkApplicationFolder(app.path(), "");
  writeFile(app / "main.exe", "MZ and more");
  MemorySink sink;
  try {
    writeFolderPayload(contents, FrameSettings{}, sink);
    FAIL();
  } catch (const ProducerError& error) {
    EXPECT_NE(std::string(error.what()).find("main.exe: changed size"), std::string::npos) << error.what();
  }
}

TEST(Verify, ASoundExecutablePasses) {
  ScratchDirectory scratch;
  std::string exe = executableWith(scratch, payloadFor({{u"a.exe", {1, 2}}, {u"d\\b.txt", {}}}));
  std::ostringstream out, err;
  EXPECT_EQ(verifyPayload(exe, false, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), exe + ": ok (2 entries, 2 bytes)\n");
  std::ostringstream listing;
  EXPECT_EQ(listPayload(exe, listing), 0);
  EXPECT_EQ(listing.str(), "* 2\ta.exe\n  0\td\\b.txt\n2 entries, 2 bytes; subsystem GUI (2); executable unsigned\n");
}

struct Damage {
  const char* what;
  std::function<std::vector<uint8_t>()> resource;
  const char* complaint;
};


TEST(Verify, EveryKindOfDamageFailsWithItsReason) {
  std::vector<Entry> good = {{u"a.exe", sampleBytes(5000, 4)}};
  std::vector<Damage> damages = {
      {"bad trailer", [&] { auto r = payloadFor(good); r.back() ^= 1; return r; }, "the trailer holds"},
      {"no trailer", [&] { auto r = payloadFor(good); r.resize(r.size() - 8); return r; }, "trailer"},
      // Damage that the decoder notices by itself: a reserved block type.
      {"damaged frame", [&] { auto r = payloadFor(good); r[3 + 6] |= 0x06; return r; }, "compressed data is corrupt"},
      // Damage that decodes, in a stored block: only the checksum tells.
      {"changed content", [&] { auto r = payloadFor({{u"a.exe", incompressible(5000)}}); r[3 + 6 + 3 + 100] ^= 1; return r; },
       "its content does not match the frame's checksum"},
      {"changed checksum", [&] { auto r = payloadFor(good); r[r.size() - 9] ^= 1; return r; },
       "its content does not match the frame's checksum"},
      {"bytes after the end marker", [&] { return payloadFor(good, "extra"); }, "5 bytes follow the end marker"},
      {"signature alone", [&] { return std::vector<uint8_t>{'Q', 'V', 'H'}; }, "too short"},
      {"lower-case signature", [&] { auto r = payloadFor(good); r[0] = 'q'; return r; }, "QVH"},
      {"no entry", [&] { return payloadFor({}); }, "no entry"},
      {"parent component", [&] { return payloadFor({{u"a.exe", {}}, {u"..\\x", {}}}); }, "'..'"},
      {"forward slash", [&] { return payloadFor({{u"a.exe", {}}, {u"d/x", {}}}); }, "'/'"},
      {"colon", [&] { return payloadFor({{u"a.exe", {}}, {u"c:x", {}}}); }, "':'"},
      {"same name twice", [&] { return payloadFor({{u"a.exe", {}}, {u"A.EXE", {}}}); }, "repeats"},
      {"lone surrogate", [&] { return payloadFor({{u"a.exe", {}}, {std::u16string(1, char16_t(0xD800)), {}}}); },
       "valid pair"},
      {"long name", [&] { return payloadFor({{u"a.exe", {}}, {std::u16string(1024, u'n'), {}}}); }, "1023"},
  };
  for (const Damage& damage : damages) {
    ScratchDirectory scratch;
    std::string errors;
    EXPECT_EQ(verify(executableWith(scratch, damage.resource()), errors), 1) << damage.what;
    EXPECT_NE(errors.find(damage.complaint), std::string::npos) << damage.what << ": " << errors;
  }
}

// Names that one of the two rules refuses: the launcher's (the executable
// will not start) or only the packer's stricter one.
TEST(Verify, SaysWhichRuleANameBreaks) {
  const std::string launcher = "which the launcher refuses: the executable will not start";
  const std::string packerOnly = "which only the packer refuses: the launcher would extract it";
  struct Case {
    std::u16string name;
    bool launcherRefuses;
  };
  const std::vector<Case> cases = {
      {u"..\\x", true}, {u"d/../x", true}, {u"c:x", true}, {u"nul.txt", true}, {u"sub\\COM1", true},
      {u"LPT\u00B9.log", true}, {u"Con .txt", true}, {std::u16string(1024, u'n'), true},
      {u"COM0.txt", false}, {u"sub\\lpt0", false}, {u"trailing.", false}, {u"d\\space ", false},
      {u"x<y", false}, {u"d/x", false}, {u"a\\\\b", false}, {std::u16string(1, char16_t(0xD800)), false},
      {std::u16string(300, u'c'), false},
  };
  for (const Case& c : cases) {
    ScratchDirectory scratch;
    std::string errors;
    EXPECT_EQ(verify(executableWith(scratch, payloadFor({{u"a.exe", {}}, {c.name, {}}})), errors), 1);
    std::string shown = displayName(c.name);
    EXPECT_NE(errors.find(c.launcherRefuses ? launcher : packerOnly), std::string::npos) << shown << ": " << errors;
    EXPECT_EQ(errors.find(c.launcherRefuses ? packerOnly : launcher), std::string::npos) << shown << ": " << errors;
  }
  // The main program's full path must fit the launcher's limit.
  ScratchDirectory scratch;
  std::string errors;
  std::u16string longMain(kMaxMainNameUnits + 1, u'm');
  EXPECT_EQ(verify(executableWith(scratch, payloadFor({{longMain, {}}})), errors), 1);
  EXPECT_NE(errors.find("main program's full path"), std::string::npos) << errors;
  EXPECT_NE(errors.find(launcher), std::string::npos) << errors;
  // Names that both rules accept, device-like as they look.
  EXPECT_EQ(verify(executableWith(scratch, payloadFor({{u"a.exe", {}}, {u"COM10", {}}, {u"CON1\\COMx", {}}})),
                   errors), 0) << errors;
}

TEST(Verify, AnExecutableWithoutPayloadFailsAndANonImageIsBadInput) {
  ScratchDirectory scratch;
  std::string errors;
  EXPECT_EQ(verify(stubPath(), errors), 1);
  EXPECT_NE(errors.find("no attached payload"), std::string::npos) << errors;
  writeFile(scratch / "text.exe", "not a program");
  std::ostringstream out, err;
  EXPECT_THROW(verifyPayload(scratch / "text.exe", false, out, err), ProducerError);
}

TEST(Extract, WritesEveryEntryBelowTheDirectory) {
  ScratchDirectory scratch;
  std::vector<uint8_t> big = sampleBytes(300000, 8);
  std::string exe = executableWith(scratch, payloadFor({{u"a.exe", {7}}, {u"d\\e\\big", big}, {u"z", {}}}));
  std::ostringstream out;
  EXPECT_EQ(extractPayload(exe, scratch / "out", out), 0);
  EXPECT_EQ(readFile(scratch / "out/a.exe"), std::vector<uint8_t>{7});
  EXPECT_EQ(readFile(scratch / "out/d/e/big"), big);
  EXPECT_TRUE(fs::is_regular_file(scratch / "out/z"));
  EXPECT_EQ(fs::file_size(scratch / "out/z"), 0u);
}

TEST(Extract, RefusesNamesThatLeaveTheDirectory) {
  for (const char16_t* name : {u"..\\evil", u"a/../../evil", u"d\\..", u"C:\\evil", u"x:stream"}) {
    ScratchDirectory scratch;
    std::string exe = executableWith(scratch, payloadFor({{u"a.exe", {}}, {name, {1}}}));
    std::ostringstream out;
    EXPECT_THROW(extractPayload(exe, scratch / "inner/out", out), ProducerError);
    EXPECT_FALSE(fs::exists(scratch / "evil"));
    EXPECT_FALSE(fs::exists(scratch / "inner/evil"));
    EXPECT_FALSE(fs::exists(scratch / "inner/out")) << "names are checked before anything is written";
  }
}

TEST(Extract, DoesNotWriteThroughASymbolicLink) {
  ScratchDirectory scratch, elsewhere;
  std::string exe = executableWith(scratch, payloadFor({{u"a.exe", {}}, {u"link\\f", {1}}}));
  fs::create_directories(scratch / "out");
  fs::create_directory_symlink(elsewhere.path(), scratch / "out/link");
  std::ostringstream out;
  EXPECT_THROW(extractPayload(exe, scratch / "out", out), ProducerError);
  EXPECT_FALSE(fs::exists(elsewhere / "f"));
}

}  // namespace
