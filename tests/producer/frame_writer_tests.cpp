// The zstd frame: its header bytes for every input size, with and without
// the content checksum, its content, and the same bytes for every thread
// count.
#include <gtest/gtest.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <utility>

#include "producer/host/byte_io.h"
#include "producer/host/errors.h"
#include "producer/payload/frame_writer.h"
#include "tests/producer/test_support.h"

namespace {

std::vector<uint8_t> compress(const std::vector<uint8_t>& input, FrameSettings settings, size_t piece = 0) {
  MemorySink sink;
  ZstdFrameWriter writer(settings, sink);
  if (piece == 0) piece = input.size() ? input.size() : 1;
  for (size_t at = 0; at < input.size(); at += piece) {
    writer.write(input.data() + at, std::min(piece, input.size() - at));
  }
  writer.finish();
  return sink.bytes;
}

// Decodes with the streaming decoder at its defaults, as the launcher does.
std::vector<uint8_t> decode(const std::vector<uint8_t>& frame, size_t& frames) {
  ZSTD_DCtx* context = ZSTD_createDCtx();
  std::vector<uint8_t> output, window(131072);
  ZSTD_inBuffer in{frame.data(), frame.size(), 0};
  frames = 0;
  while (in.pos < in.size) {
    ZSTD_outBuffer out{window.data(), window.size(), 0};
    size_t result = ZSTD_decompressStream(context, &out, &in);
    EXPECT_FALSE(ZSTD_isError(result)) << ZSTD_getErrorName(result);
    if (ZSTD_isError(result)) break;
    output.insert(output.end(), window.begin(), window.begin() + out.pos);
    if (result == 0) ++frames;
  }
  ZSTD_freeDCtx(context);
  return output;
}

class FrameSizes : public ::testing::TestWithParam<size_t> {};

TEST_P(FrameSizes, OneFrameWithTheFixedHeaderAndTheExactContent) {
  std::vector<uint8_t> input = sampleBytes(GetParam(), 7);
  for (int level : {1, 19}) {
    FrameSettings settings;
    settings.level = level;
    settings.threads = 2;
    std::vector<uint8_t> frame = compress(input, settings, 65537);
    settings.checksum = false;
    std::vector<uint8_t> plain = compress(input, settings, 65537);
    ASSERT_GE(plain.size(), 6u);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 6, kPayloadFrameHeaderNoChecksum))
        << "descriptor 0x00: no content size, not single-segment, no checksum, no dictionary; window 2^27";
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 6, kPayloadFrameHeader))
        << "descriptor 0x04: the same with a content checksum";
    // The checksum changes the descriptor and adds four bytes at the end,
    // nothing else: the blocks are the same.
    ASSERT_EQ(frame.size(), plain.size() + kPayloadFrameChecksumSize);
    frame[kPayloadFrameDescriptorOffset] = plain[kPayloadFrameDescriptorOffset];
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), frame.begin()));
    frame[kPayloadFrameDescriptorOffset] = kPayloadFrameHeader[kPayloadFrameDescriptorOffset];
    for (const std::vector<uint8_t>* each : {&frame, &plain}) {
      EXPECT_EQ(ZSTD_getFrameContentSize(each->data(), each->size()), ZSTD_CONTENTSIZE_UNKNOWN);
      size_t frames = 0;
      EXPECT_EQ(decode(*each, frames), input);
      EXPECT_EQ(frames, 1u);
      EXPECT_EQ(ZSTD_findFrameCompressedSize(each->data(), each->size()), each->size());
    }
  }
}

TEST(FrameWriter, TheChecksumCatchesContentThatStillDecodes) {
  // Incompressible input goes into raw blocks, where a flipped byte decodes
  // without complaint to different content; only the checksum tells.
  std::vector<uint8_t> input(300000);
  uint32_t state = 99;
  for (uint8_t& byte : input) byte = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 23);
  FrameSettings settings;
  settings.level = 3;
  std::vector<uint8_t> frame = compress(input, settings);
  ASSERT_GT(frame.size(), input.size());  // stored, not compressed
  frame[frame.size() / 2] ^= 0x10;
  ZSTD_DCtx* context = ZSTD_createDCtx();
  std::vector<uint8_t> output(input.size() + 1);
  size_t result = ZSTD_decompressDCtx(context, output.data(), output.size(), frame.data(), frame.size());
  ZSTD_freeDCtx(context);
  ASSERT_TRUE(ZSTD_isError(result));
  EXPECT_EQ(ZSTD_getErrorCode(result), ZSTD_error_checksum_wrong) << ZSTD_getErrorName(result);
}

// From nothing to inputs that span several blocks and jobs.
INSTANTIATE_TEST_SUITE_P(Inputs, FrameSizes, ::testing::Values(0, 1, 2, 131071, 131073, 3 << 20));

// The last block of a frame whose header is the writer's six bytes: its
// type (0 raw, 1 RLE, 2 compressed) and the size in its header.
std::pair<int, size_t> lastBlock(const std::vector<uint8_t>& frame) {
  size_t at = 6;
  for (;;) {
    EXPECT_LE(at + 3, frame.size());
    if (at + 3 > frame.size()) return {-1, 0};
    uint32_t header = frame[at] | (frame[at + 1] << 8) | (frame[at + 2] << 16);
    int type = (header >> 1) & 3;
    size_t size = header >> 3;
    at += 3 + (type == 1 ? 1 : size);
    if (header & 1) return {type, size};
  }
}

// 24 MiB at level 3: a whole number of zstd's jobs there (2 MiB with
// long-distance matching), so the stream ends exactly on a job boundary.
TEST(FrameWriter, SameBytesForEveryThreadCountAndEveryWayOfFeeding) {
  std::vector<uint8_t> input = sampleBytes(24 << 20, 3);
  FrameSettings settings;
  settings.level = 3;
  settings.threads = 1;
  std::vector<uint8_t> reference = compress(input, settings);
  for (int threads : {2, 5, 5, 5, 8}) {
    settings.threads = threads;
    EXPECT_EQ(compress(input, settings, 4093), reference) << threads << " threads";
  }
}

TEST(FrameWriter, AStreamEndingOnAJobBoundaryEndsWithADataBlock) {
  // Whether zstd's workers took the last full job before the frame's end
  // once decided whether an empty last block followed it.
  std::vector<uint8_t> input = sampleBytes(24 << 20, 5);
  FrameSettings settings;
  settings.level = 3;
  for (int threads : {1, 5, 8}) {
    settings.threads = threads;
    std::pair<int, size_t> last = lastBlock(compress(input, settings, 1 << 20));
    EXPECT_FALSE(last.first == 0 && last.second == 0) << threads << " threads: an empty last block";
  }
}

TEST(FrameWriter, RefusesLevelsOutsideZstdsRange) {
  MemorySink sink;
  for (int level : {0, 23, ZSTD_minCLevel() - 1}) {
    FrameSettings settings;
    settings.level = level;
    EXPECT_THROW(ZstdFrameWriter(settings, sink), ProducerError) << level;
  }
}

}  // namespace
