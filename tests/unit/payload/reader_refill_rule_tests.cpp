// The reader's refill rule against a scripted decoder. A decoder call may
// fill the window exactly while it consumes the last compressed byte, and
// still hold output that needs no more input; the reader must then call it
// again instead of declaring the stream over. zstd 1.5.4 keeps the last byte
// of a complete frame back in that situation, so only a frame cut off inside
// a raw block shows it for real (fuzz/regressions/payload_frame): this test
// replaces the decoder's four entry points at link time (it links no zstd
// library) with a script of calls. The same script shows how the rest of a
// frame is finished after the end marker: the decoder's result 0 is the one
// signal that a frame is complete.
#include <gtest/gtest.h>
#include <zstd.h>

#include <string.h>

#include <string>
#include <vector>

#include "shared/launcher_state.h"
#include "payload/payload_reader.h"

namespace {

struct ScriptedCall {
  size_t consume;    // compressed bytes the call takes
  size_t produce;    // decompressed bytes it writes (all the same byte)
  char byte;
  size_t result = 1;  // what the call returns: 0 when it ends a frame
};

std::vector<ScriptedCall> script;
size_t callsMade = 0;
int decoderObject;

}  // namespace

// The decoder, as the reader sees it.
ZSTD_DCtx* ZSTD_createDCtx(void) { return reinterpret_cast<ZSTD_DCtx*>(&decoderObject); }
size_t ZSTD_freeDCtx(ZSTD_DCtx*) { return 0; }
unsigned ZSTD_isError(size_t code) { return code > static_cast<size_t>(-120); }
size_t ZSTD_decompressStream(ZSTD_DCtx*, ZSTD_outBuffer* output, ZSTD_inBuffer* input) {
  if (callsMade == script.size()) return static_cast<size_t>(-20);  // an error code
  const ScriptedCall& call = script[callsMade++];
  size_t produce = std::min(call.produce, output->size - output->pos);
  memset(static_cast<char*>(output->dst) + output->pos, call.byte, produce);
  output->pos += produce;
  input->pos = std::min(input->size, input->pos + call.consume);
  return call.result;
}

namespace {

const uint8_t kRegion[10] = {};

void openOver10Bytes(std::vector<ScriptedCall> calls) {
  script = std::move(calls);
  callsMade = 0;
  launcherState = LauncherState{};
  openPayloadReader(PayloadRegion{kRegion, sizeof kRegion});
}

TEST(RefillRule, AWindowFilledOnTheLastInputByteIsFollowedByAnotherCall) {
  openOver10Bytes({{10, kOutputWindowSize, 'A'}, {0, 5, 'B'}});
  std::string bytes(kOutputWindowSize + 5, '\0');
  readExact(bytes.data(), bytes.size());
  EXPECT_EQ(bytes, std::string(kOutputWindowSize, 'A') + std::string(5, 'B'));
  EXPECT_EQ(callsMade, 2u);
  closePayloadReader();
}

TEST(RefillRule, ACallThatProducesNothingIsFollowedByAnotherInTheSameRefill) {
  openOver10Bytes({{4, 0, 'x'}, {6, 3, 'C'}});
  char bytes[3];
  readExact(bytes, sizeof bytes);
  EXPECT_EQ(std::string(bytes, 3), "CCC");
  EXPECT_EQ(callsMade, 2u);
}

TEST(RefillRuleDeathTest, AWindowFilledByAnEarlierReadDoesNotKeepTheStreamGoing) {
  // The first read ends exactly with the window that took the last input;
  // the next read starts with a cleared flag, finds nothing left, and fails.
  EXPECT_EXIT(
      {
        openOver10Bytes({{10, kOutputWindowSize, 'A'}, {0, 5, 'B'}});
        std::string first(kOutputWindowSize, '\0');
        readExact(first.data(), first.size());
        char next;
        readExact(&next, 1);
      },
      ::testing::ExitedWithCode(2), "");
}

TEST(RefillRuleDeathTest, ADrainedWindowWithNoInputLeftAndNoFilledCallIsTheEnd) {
  EXPECT_EXIT(
      {
        openOver10Bytes({{10, 7, 'A'}, {0, 5, 'B'}});
        char bytes[8];
        readExact(bytes, sizeof bytes);
      },
      ::testing::ExitedWithCode(2), "");
}

// finishPayloadFrame: decoder calls until one ends the frame, whatever the
// calls before it produced (nothing at all, while input is left), and none
// once one has.
TEST(FinishFrame, CallsTheDecoderUntilItReportsTheFrameEnd) {
  openOver10Bytes({{4, 5, 'A'}, {2, kOutputWindowSize, 'B'}, {0, 0, 'C'}, {2, 3, 'D', 0},
                   {2, 1, 'E'}});
  char bytes[5];
  readExact(bytes, sizeof bytes);
  finishPayloadFrame();
  EXPECT_EQ(callsMade, 4u) << "the call after the frame's end belongs to what follows it";
  closePayloadReader();
}

TEST(FinishFrame, MakesNoCallWhenTheLastReadEndedTheFrame) {
  openOver10Bytes({{10, 5, 'A', 0}, {0, 1, 'B'}});
  char bytes[2];
  readExact(bytes, sizeof bytes);
  finishPayloadFrame();
  EXPECT_EQ(callsMade, 1u);
  // Bytes of that frame after the end marker stay in the window unread.
  closePayloadReader();
}

TEST(FinishFrameDeathTest, InputThatRunsOutBeforeTheFrameEndsIsDamagedData) {
  // Once the input is gone, a call that produces nothing into the empty
  // window shows that the decoder holds nothing more: the frame was cut,
  // and no further call is made.
  EXPECT_EXIT(
      {
        openOver10Bytes({{4, 5, 'A'}, {6, 100, 'B'}, {0, 0, 'C'}, {0, 0, 'C', 0}});
        char bytes[5];
        readExact(bytes, sizeof bytes);
        finishPayloadFrame();
        _exit(0);
      },
      ::testing::ExitedWithCode(2), "");
}

}  // namespace
