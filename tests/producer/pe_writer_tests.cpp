// The PE resource writer, on the launcher stub and on PE files that no one
// here wrote (Wine's own programs and DLLs), read back with Debian's
// python3-pefile: every old resource byte for byte, the new one exactly,
// the checksum, the alignments and the image size.
#include <gtest/gtest.h>

#include <map>

#include "producer/host/byte_io.h"
#include "producer/host/errors.h"
#include "producer/pe/checksum.h"
#include "producer/pe/image.h"
#include "producer/pe/resource_tree.h"
#include "producer/pe/resource_writer.h"
#include "tests/harness/packer_images.h"
#include "tests/producer/test_support.h"

namespace {

// Runs check_resources.py on INPUT -> OUTPUT with RESOURCE; "" when sound.
std::string pefileProblems(const std::string& input, const std::string& output, const std::string& resource) {
  std::string text;
  int status = runShell(shellQuote(systemPython()) + " " + shellQuote(testSourceDirectory() + "/../harness/check_resources.py") +
                            " " + shellQuote(input) + " " + shellQuote(output) + " " + shellQuote(resource),
                        &text);
  return status == 0 ? "" : "status " + std::to_string(status) + ": " + text;
}

// Writes `resource` into `input` and has pefile check the result.
void expectSoundImage(const std::string& input, const std::vector<uint8_t>& resource, bool expectReplace) {
  ScratchDirectory scratch;
  std::vector<uint8_t> stub = readFile(input);
  ASSERT_FALSE(stub.empty()) << input;
  ResourceImagePlan plan = planResourceImage(stub, input);
  EXPECT_EQ(plan.replacesLastSection, expectReplace) << input;
  std::vector<uint8_t> image = buildImageWithResource(stub, resource, input);
  writeFile(scratch / "out.exe", image);
  writeFile(scratch / "resource.bin", resource);
  EXPECT_EQ(pefileProblems(input, scratch / "out.exe", scratch / "resource.bin"), "") << input;

  // Our own reader finds the same bytes where pefile did.
  MemorySource source(image, "out.exe");
  PeImage parsed = readPeImage(source, "out.exe");
  std::vector<ResourceLocation> found = findResources(parsed, source, 10, 27);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].language, 0u);
  EXPECT_EQ(found[0].size, resource.size());
  EXPECT_TRUE(std::equal(resource.begin(), resource.end(), image.begin() + found[0].fileOffset));
  EXPECT_EQ(parsed.checksum, computePeChecksum(image, parsed.checksumOffset()));
}

class StubResourceSizes : public ::testing::TestWithParam<size_t> {};

TEST_P(StubResourceSizes, EveryResourceKeptAndThePayloadExact) {
  // The stub's .rsrc is followed by .reloc, so a section is appended.
  expectSoundImage(stubPath(), sampleBytes(GetParam(), 11), false);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StubResourceSizes, ::testing::Values(0, 1, 7, 4096, 65539, 1 << 20));

struct ForeignImage {
  const char* file;
  bool replacesLastSection;
};

class ForeignImages : public ::testing::TestWithParam<ForeignImage> {};

TEST_P(ForeignImages, EveryResourceKeptAndThePayloadExact) {
  expectSoundImage(wineWindowsDirectory() + "/" + GetParam().file, sampleBytes(5000, 2),
                   GetParam().replacesLastSection);
}

INSTANTIATE_TEST_SUITE_P(
    Wine, ForeignImages,
    ::testing::Values(ForeignImage{"notepad.exe", false},   // .rsrc in the middle, symbol table after the sections
                      ForeignImage{"winemine.exe", false},
                      ForeignImage{"lz32.dll", true},       // .rsrc last: rebuilt in place
                      ForeignImage{"icmp.dll", false},      // no resources at all
                      ForeignImage{"acledit.dll", false},   // no resources, data after the sections
                      ForeignImage{"comctl32.dll", false}), // named resources among the numbered
    [](const auto& info) {
      std::string name = info.param.file;
      for (char& c : name) if (c == '.') c = '_';
      return name;
    });

TEST(PeWriter, WritingAgainReplacesThePayloadInPlace) {
  ScratchDirectory scratch;
  std::vector<uint8_t> first = buildImageWithResource(readFile(stubPath()), sampleBytes(300000, 1));
  std::vector<uint8_t> second = sampleBytes(1000, 9);
  ResourceImagePlan plan = planResourceImage(first, "first.exe");
  EXPECT_TRUE(plan.replacesLastSection);
  std::vector<uint8_t> image = buildImageWithResource(first, second, "first.exe");
  EXPECT_LT(image.size(), first.size() - 290000) << "the old payload must not stay in the file";
  writeFile(scratch / "first.exe", first);
  writeFile(scratch / "second.exe", image);
  writeFile(scratch / "second.bin", second);
  EXPECT_EQ(pefileProblems(scratch / "first.exe", scratch / "second.exe", scratch / "second.bin"), "");
}

TEST(PeWriter, ReplacesEveryLanguageOfTheResource) {
  // A resource tree with RT_RCDATA 27 in two languages and a neighbour.
  std::vector<uint8_t> stub = readFile(stubPath());
  MemorySource source(stub);
  PeImage image = readPeImage(source, "stub");
  ResourceTree tree = readResourceTree(image, source);
  size_t types = tree.types.size();
  ResourceLeaf english, neutral;
  english.language = 0x409;
  english.data = {1, 2, 3};
  setResource(tree, 10, 27, english);
  setResource(tree, 10, 28, neutral);
  tree.types[1].names[0].languages.push_back(english);  // a second language for 27
  ResourceLeaf payload;
  payload.data = {9};
  setResource(tree, 10, 27, payload);
  ASSERT_EQ(tree.types.size(), types + 1);
  const ResourceTypeNode& rcdata = tree.types[1];
  EXPECT_EQ(rcdata.key.id, 10u);
  ASSERT_EQ(rcdata.names.size(), 2u);
  EXPECT_EQ(rcdata.names[0].key.id, 27u);
  ASSERT_EQ(rcdata.names[0].languages.size(), 1u);
  EXPECT_EQ(rcdata.names[0].languages[0].data, std::vector<uint8_t>{9});
  EXPECT_EQ(rcdata.names[1].key.id, 28u);
}

// Keeps the headers and the patches that land in them; counts the rest.
class HeaderSink : public PatchableSink {
 public:
  void write(const uint8_t* data, size_t size) override {
    for (size_t i = 0; i < size && head.size() < 65536; ++i) head.push_back(data[i]);
    written += size;
  }
  void patch(uint64_t offset, const uint8_t* data, size_t size) override {
    for (size_t i = 0; i < size; ++i) {
      if (offset + i < head.size()) head[offset + i] = data[i];
    }
    patches[offset] = size == 4 ? loadLe32(data) : 0;
  }
  std::vector<uint8_t> head;
  std::map<uint64_t, uint32_t> patches;
  uint64_t written = 0;
};

TEST(PeWriter, TheLargestPayloadFitsEveryThirtyTwoBitField) {
  ResourceImagePlan plan = planResourceImage(readFile(stubPath()), "stub");
  ASSERT_GT(plan.maxResourceSize, 4000000000ull);
  ASSERT_LE(plan.maxResourceSize, 0xFFFFFFFFull);
  HeaderSink sink;
  ResourceImageWriter writer(plan, sink);
  std::vector<uint8_t> zeros(1 << 24, 0);
  // Stream the whole maximum (4 GiB of zeros through the sink, not to disk).
  for (uint64_t left = plan.maxResourceSize; left > 0;) {
    size_t take = static_cast<size_t>(std::min<uint64_t>(zeros.size(), left));
    writer.write(zeros.data(), take);
    left -= take;
  }
  uint8_t one = 0;
  EXPECT_THROW(writer.write(&one, 1), ProducerError);
  writer.finish();
  MemorySource headers(sink.head, "head");
  const PeImage& image = plan.image;
  uint64_t sectionEntry = image.sectionTableOffset + 40ull * plan.sectionIndex;
  uint32_t virtualSize = loadLe32(&sink.head[sectionEntry + 8]);
  uint32_t rawSize = loadLe32(&sink.head[sectionEntry + 16]);
  uint32_t sizeOfImage = loadLe32(&sink.head[image.optionalOffset + 56]);
  EXPECT_EQ(uint64_t(virtualSize), plan.layout.bytes.size() + plan.maxResourceSize);
  EXPECT_EQ(rawSize % image.fileAlignment, 0u);
  EXPECT_EQ(uint64_t(plan.sectionRawPointer) + rawSize, sink.written);
  EXPECT_EQ(sizeOfImage % image.sectionAlignment, 0u);
  EXPECT_GE(uint64_t(sizeOfImage), uint64_t(plan.sectionRva) + virtualSize);
  EXPECT_EQ(sink.patches[plan.sectionRawPointer + plan.layout.deferredSizeOffset],
            static_cast<uint32_t>(plan.maxResourceSize));
}

TEST(PeWriter, RefusesImagesItCannotExtendSafely) {
  std::vector<uint8_t> stub = readFile(stubPath());
  MemorySource source(stub);
  PeImage image = readPeImage(source, "stub");

  // Something already lies where the next section header would go.
  std::vector<uint8_t> crowded = stub;
  crowded[image.sectionTableOffset + 40 * image.sections.size() + 3] = 0x5A;
  EXPECT_THROW(planResourceImage(crowded, "crowded.exe"), ProducerError);

  // A certificate table in front of other data cannot simply be dropped.
  std::vector<uint8_t> misplaced = stub;
  misplaced.resize(misplaced.size() + 64, 0x77);
  storeLe32(&misplaced[image.directoryOffset + 8 * 4], static_cast<uint32_t>(stub.size()));
  storeLe32(&misplaced[image.directoryOffset + 8 * 4 + 4], 16);
  EXPECT_THROW(planResourceImage(misplaced, "misplaced.exe"), ProducerError);

  // Not a PE image at all, or a truncated one.
  EXPECT_THROW(planResourceImage(std::vector<uint8_t>(4096, 'x'), "text.exe"), ProducerError);
  EXPECT_THROW(planResourceImage(std::vector<uint8_t>(stub.begin(), stub.begin() + 300), "cut.exe"),
               ProducerError);
  try {
    planResourceImage(std::vector<uint8_t>(100, 0), "zeros.exe");
    FAIL();
  } catch (const ProducerError& error) {
    EXPECT_NE(std::string(error.what()).find("zeros.exe: not a valid PE image"), std::string::npos);
  }
}

TEST(PeWriter, TheStubIsAGuiExecutableAndDllsAreNot) {
  std::vector<uint8_t> stub = readFile(stubPath());
  MemorySource source(stub);
  EXPECT_EQ(stubImageProblem(readPeImage(source, "stub")), "");
  std::vector<uint8_t> dll = readFile(wineWindowsDirectory() + "/lz32.dll");
  MemorySource dllSource(dll);
  EXPECT_NE(stubImageProblem(readPeImage(dllSource, "lz32.dll")).find("DLL"), std::string::npos);
}

TEST(PeChecksum, AgreesWithPefileAndIgnoresHowBytesArrive) {
  for (const std::string& file : {stubPath(), wineWindowsDirectory() + "/notepad.exe"}) {
    std::vector<uint8_t> bytes = readFile(file);
    MemorySource source(bytes);
    PeImage image = readPeImage(source, file);
    uint32_t whole = computePeChecksum(bytes, image.checksumOffset());
    std::string text;
    ASSERT_EQ(runShell(shellQuote(systemPython()) + " -c 'import pefile,sys; print(pefile.PE(sys.argv[1]).generate_checksum())' " +
                           shellQuote(file), &text), 0) << text;
    EXPECT_EQ(whole, std::stoul(text)) << file;
    // The same sum from odd-sized pieces in reverse order.
    PeChecksum pieces;
    std::vector<uint8_t> zeroed = bytes;
    std::fill_n(zeroed.begin() + image.checksumOffset(), 4, 0);
    for (size_t end = zeroed.size(); end > 0;) {
      size_t start = end > 777 ? end - 777 : 0;
      pieces.add(start, zeroed.data() + start, end - start);
      end = start;
    }
    EXPECT_EQ(pieces.finish(bytes.size()), whole);
  }
}

}  // namespace
