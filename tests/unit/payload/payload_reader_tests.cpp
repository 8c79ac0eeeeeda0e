// The payload reader over real zstd frames and the real decoder. Failures
// end the process, so they run as death tests: exit status 2 is fatalError's.
#include <gtest/gtest.h>
#include <windows.h>
#include <zstd.h>

#include <string>
#include <vector>

#include "launcher/shared/launcher_state.h"
#include "launcher/extraction/payload_reader.h"
#include "launcher/platform/memory_pages.h"
#include "tests/fakes/platform_fakes.h"
#include "tests/harness/launcher_fixture.h"

namespace {

// Content that compresses somewhat but has no long repeats, so that a seam
// error (a byte lost, repeated or out of order) shows.
std::string patterned(size_t size, uint32_t seed = 1) {
  std::string bytes(size, '\0');
  uint32_t state = seed;
  for (size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<char>((state >> 24) % 16 + 'a');
  }
  return bytes;
}

class PayloadReaderTest : public ::testing::Test {
 protected:
  void open(const std::string& compressed) {
    region_ = compressed;
    openPayloadReader(PayloadRegion{reinterpret_cast<const uint8_t*>(region_.data()),
                                    region_.size()});
  }
  std::string read(size_t count) {
    std::string bytes(count, '\0');
    readExact(bytes.data(), count);
    return bytes;
  }
  void TearDown() override {
    if (launcherState.payloadReader.decoder != nullptr) closePayloadReader();
  }
  std::string region_;
};

using PayloadReaderDeathTest = PayloadReaderTest;

// What one decoder call does with the whole region and an empty window: the
// preconditions of the refill cases below, checked on the real decoder.
struct FirstCall {
  size_t produced;
  bool inputConsumed;
};
FirstCall firstDecoderCall(const std::string& compressed) {
  ZSTD_DCtx* decoder = ZSTD_createDCtx();
  std::string window(kOutputWindowSize, '\0');
  ZSTD_inBuffer input = {compressed.data(), compressed.size(), 0};
  ZSTD_outBuffer output = {window.data(), window.size(), 0};
  ZSTD_decompressStream(decoder, &output, &input);
  ZSTD_freeDCtx(decoder);
  return {output.pos, input.pos == input.size};
}

TEST_F(PayloadReaderTest, OpensWithAnEmptyWindowOverTheRegionInPlace) {
  open(compressFrame("abc"));
  const PayloadReader& reader = launcherState.payloadReader;
  EXPECT_NE(reader.decoder, nullptr);
  EXPECT_EQ(reader.input.src, region_.data()) << "the region must be read in place";
  EXPECT_EQ(reader.input.size, region_.size());
  EXPECT_EQ(reader.input.pos, 0u);
  EXPECT_NE(reader.output.dst, nullptr);
  EXPECT_EQ(reader.output.size, 0u);
  EXPECT_EQ(reader.output.pos, 0u);
}

TEST_F(PayloadReaderTest, ReadsAcrossRefillsInStreamOrder) {
  std::string content = patterned(3 * kOutputWindowSize + 5000);
  open(compressFrame(content));
  // Sizes chosen to end exactly at, just before and across window seams.
  std::string got;
  for (size_t size : {size_t{1}, size_t{2}, size_t{kOutputWindowSize - 4}, size_t{2},
                      size_t{8}, size_t{32768}, size_t{kOutputWindowSize}, size_t{7}}) {
    got += read(size);
  }
  got += read(content.size() - got.size());
  EXPECT_TRUE(got == content) << "bytes lost, repeated or reordered at a seam";
}

TEST_F(PayloadReaderTest, TwoByteReadWithOneByteLeftTakesItAndRefills) {
  std::string content = patterned(kOutputWindowSize + 100);
  open(compressFrame(content));
  EXPECT_TRUE(read(kOutputWindowSize - 1) == content.substr(0, kOutputWindowSize - 1));
  EXPECT_EQ(launcherState.payloadReader.output.size - launcherState.payloadReader.output.pos, 1u);
  EXPECT_EQ(read(2), content.substr(kOutputWindowSize - 1, 2));
  EXPECT_EQ(launcherState.payloadReader.output.pos, 1u) << "refilled from the window's start";
}

TEST_F(PayloadReaderTest, OneReadLargerThanTheWindowIsServedByManyRefills) {
  std::string content = patterned(5 * kOutputWindowSize + 3);
  open(compressFrame(content));
  EXPECT_TRUE(read(content.size()) == content);
}

// One frame whose first block ends after `boundary` bytes (a flush), so that
// block boundaries do not line up with the window.
std::string frameWithBlockBoundary(const std::string& content, size_t boundary) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(context, ZSTD_c_windowLog, 27);
  std::string frame, buffer(ZSTD_CStreamOutSize(), '\0');
  auto feed = [&](size_t from, size_t size, ZSTD_EndDirective directive) {
    ZSTD_inBuffer input = {content.data() + from, size, 0};
    for (;;) {
      ZSTD_outBuffer output = {buffer.data(), buffer.size(), 0};
      size_t left = ZSTD_compressStream2(context, &output, &input, directive);
      frame.append(buffer.data(), output.pos);
      if (ZSTD_isError(left) || (input.pos == input.size && left == 0)) break;
    }
  };
  feed(0, boundary, ZSTD_e_flush);
  feed(boundary, content.size() - boundary, ZSTD_e_end);
  ZSTD_freeCCtx(context);
  return frame;
}

TEST_F(PayloadReaderTest, WindowFilledWhileTheDecoderStillHoldsData) {
  // The first call decodes both blocks but can hand out only one window:
  // 68928 bytes stay inside the decoder. zstd keeps the frame's last byte
  // unconsumed until then, so input is left; the read goes on through it.
  std::string content = patterned(200000, 5);
  std::string frame = frameWithBlockBoundary(content, 100000);
  FirstCall call = firstDecoderCall(frame);
  ASSERT_EQ(call.produced, kOutputWindowSize);
  open(frame);
  EXPECT_TRUE(read(content.size()) == content);
}

TEST_F(PayloadReaderTest, WindowFilledOnTheLastCompressedByteEndsTheReadThatWantsNoMore) {
  // Content of exactly one window: one call fills it and consumes every
  // compressed byte. A read that ends with the window is served.
  std::string content = patterned(kOutputWindowSize, 3);
  std::string frame = compressFrame(content);
  FirstCall call = firstDecoderCall(frame);
  ASSERT_EQ(call.produced, kOutputWindowSize);
  ASSERT_TRUE(call.inputConsumed);
  open(frame);
  EXPECT_TRUE(read(kOutputWindowSize - 2) == content.substr(0, kOutputWindowSize - 2));
  EXPECT_EQ(read(2), content.substr(kOutputWindowSize - 2));
}

TEST_F(PayloadReaderDeathTest, FilledWindowOfAnEarlierReadDoesNotCarryOver) {
  // Content of exactly one window: the read that takes it is served by one
  // call that fills the window; a later read starts with the flag cleared
  // and, with no input left, fails.
  std::string content = patterned(kOutputWindowSize, 3);
  std::string frame = compressFrame(content);
  FirstCall call = firstDecoderCall(frame);
  ASSERT_EQ(call.produced, kOutputWindowSize);
  ASSERT_TRUE(call.inputConsumed);
  open(frame);
  EXPECT_TRUE(read(kOutputWindowSize) == content);
  EXPECT_EXIT(read(1), ::testing::ExitedWithCode(2), "");
}

TEST_F(PayloadReaderDeathTest, ReadPastTheEndOfAFullWindowFailsAfterOneMoreCall) {
  std::string content = patterned(kOutputWindowSize, 3);
  open(compressFrame(content));
  EXPECT_EXIT(read(kOutputWindowSize + 1), ::testing::ExitedWithCode(2), "");
}

TEST_F(PayloadReaderTest, CallThatProducesNothingIsFollowedByAnother) {
  std::string frames = skippableFrame("ignored user data") + compressFrame("payload bytes");
  ASSERT_EQ(firstDecoderCall(frames).produced, 0u);
  open(frames);
  EXPECT_EQ(read(13), "payload bytes");
}

TEST_F(PayloadReaderTest, FramesInARowAreOneStream) {
  std::string first = patterned(200000, 11), second = patterned(70000, 12);
  FrameOptions checked;
  checked.checksum = true;
  checked.contentSize = true;
  open(compressFrame(first) + skippableFrame("x", 5) + compressFrame(second, checked));
  EXPECT_TRUE(read(first.size() + second.size()) == first + second);
}

TEST_F(PayloadReaderTest, CloseDropsWhatWasNotRead) {
  open(compressFrame(patterned(400000)));
  read(10);
  size_t consumed = launcherState.payloadReader.input.pos;
  ASSERT_LT(consumed, region_.size()) << "nothing left to decode: the case shows nothing";
  closePayloadReader();
  EXPECT_EQ(launcherState.payloadReader.decoder, nullptr);
  EXPECT_EQ(launcherState.payloadReader.input.pos, consumed) << "the close decoded more";
}

// The rest of the frame is decoded, and nothing after it: the input stops
// exactly at the frame's end, before a skippable frame, another frame or
// junk that follow it.
TEST_F(PayloadReaderTest, FinishDecodesTheRestOfTheFrameAndNothingAfterIt) {
  FrameOptions checked;
  checked.checksum = true;
  std::string frame = compressFrame(patterned(400000), checked);
  for (const std::string& after :
       {skippableFrame("next"), compressFrame("another frame"), std::string("junk junk junk")}) {
    open(frame + after);
    read(10);
    ASSERT_LT(launcherState.payloadReader.input.pos, frame.size());
    finishPayloadFrame();
    EXPECT_EQ(launcherState.payloadReader.input.pos, frame.size());
    closePayloadReader();
  }
}

// A frame read to its end already: the finish makes no decoder call, which
// would begin the next frame and consume its header.
TEST_F(PayloadReaderTest, FinishAfterAFrameReadToItsEndDecodesNothingMore) {
  std::string frame = compressFrame("abc");
  open(frame + compressFrame("next frame"));
  EXPECT_EQ(read(3), "abc");
  ASSERT_EQ(launcherState.payloadReader.input.pos, frame.size());
  finishPayloadFrame();
  EXPECT_EQ(launcherState.payloadReader.input.pos, frame.size());
}

// A frame whose checksum does not match, or that is cut off, with part of it
// read: the finish refuses it; the intact frame is the control.
TEST_F(PayloadReaderDeathTest, FinishRefusesADamagedOrCutOffFrame) {
  FrameOptions checked;
  checked.checksum = true;
  std::string intact = compressFrame(patterned(400000, 4), checked);
  std::string flipped = intact;
  flipped.back() ^= 0x01;
  struct Case {
    const char* what;
    std::string region;
  };
  for (const Case& c : std::vector<Case>{{"last checksum byte flipped", flipped},
                                         {"checksum cut off", intact.substr(0, intact.size() - 4)},
                                         {"last checksum byte cut off", intact.substr(0, intact.size() - 1)},
                                         {"cut inside the data", intact.substr(0, intact.size() / 2)}}) {
    open(c.region);
    read(10);
    EXPECT_EXIT(finishPayloadFrame(), ::testing::ExitedWithCode(2), "") << c.what;
    closePayloadReader();
  }
  open(intact);
  read(10);
  finishPayloadFrame();
  EXPECT_EQ(launcherState.payloadReader.input.pos, intact.size());
}

// Bytes that zstd stores as they are.
std::string randomBytes(size_t size, uint64_t seed = 3) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    bytes[i] = static_cast<char>(seed >> 56);
  }
  return bytes;
}

// The region lies in pages of its own, after a 3-byte signature and before
// the 8-byte trailer, as in the resource; each range that the reader gives
// back becomes unreadable at once. The real decoder, over raw and compressed
// blocks and the checksum, then never touches a consumed byte again (a read
// would fault), and hands out every byte intact.
TEST_F(PayloadReaderTest, InputGivenBackIsNeverReadAgain) {
  std::string content = randomBytes(6u << 20) + patterned(6u << 20, 7);
  FrameOptions checked;
  checked.checksum = true;
  std::string frame = compressFrame(content, checked);
  size_t regionSize = frame.size() + 8;
  auto* pages = static_cast<uint8_t*>(
      VirtualAlloc(nullptr, 3 + regionSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(pages, nullptr);
  memcpy(pages + 3, frame.data(), frame.size());
  uint64_t released = 0;
  fakeReleaseObserver = [&](const FakeReleasedPages& range) {
    DWORD previous;
    EXPECT_TRUE(VirtualProtect(reinterpret_cast<void*>(range.begin), range.size, PAGE_NOACCESS,
                               &previous));
    released += range.size;
  };
  openPayloadReader(PayloadRegion{pages + 3, regionSize});
  std::string got;
  std::string chunk(32768, '\0');
  while (got.size() < content.size()) {
    size_t n = std::min(chunk.size(), content.size() - got.size());
    readExact(chunk.data(), n);
    got.append(chunk.data(), n);
  }
  finishPayloadFrame();
  fakeReleaseObserver = nullptr;
  EXPECT_TRUE(got == content) << "bytes lost or changed";
  EXPECT_EQ(launcherState.payloadReader.input.pos, frame.size());
  // All of it but the last step, and the pages at either end, went back.
  EXPECT_GE(released + (4u << 20) + 2 * kPlatformPageSize, frame.size());
  closePayloadReader();
  VirtualFree(pages, 0, MEM_RELEASE);
}

TEST_F(PayloadReaderDeathTest, EmptyRegionFailsTheFirstRead) {
  open("");
  EXPECT_EXIT(read(2), ::testing::ExitedWithCode(2), "");
}

TEST_F(PayloadReaderDeathTest, FrameCutOffInsideFailsTheReadThatNeedsTheMissingBytes) {
  std::string content = patterned(600000, 5);
  std::string frame = compressFrame(content, FrameOptions{1});
  open(frame.substr(0, frame.size() / 2));
  // What the first half decodes to is handed out; the read beyond fails.
  std::string got = read(1000);
  EXPECT_EQ(got, content.substr(0, 1000));
  EXPECT_EXIT(read(content.size() - 1000), ::testing::ExitedWithCode(2), "");
}

TEST_F(PayloadReaderDeathTest, RefusedAndDamagedFramesFail) {
  std::string content = patterned(50000, 9);
  FrameOptions checked;
  checked.checksum = true;
  std::string badChecksum = compressFrame(content, checked);
  badChecksum.back() ^= 0x01;
  std::string bigWindow = compressFrame(content);
  ASSERT_EQ(static_cast<unsigned char>(bigWindow[5]), 0x88);
  bigWindow[5] = static_cast<char>(0x89);  // window log 27, mantissa 1
  std::string garbage = "not a zstd frame at all";
  for (const std::string* compressed : {&badChecksum, &bigWindow, &garbage}) {
    open(*compressed);
    EXPECT_EXIT(read(content.size()), ::testing::ExitedWithCode(2), "");
    closePayloadReader();
  }
  // Control: the same frame with its own checksum and window decodes.
  open(compressFrame(content, checked));
  EXPECT_TRUE(read(content.size()) == content);
}

}  // namespace
