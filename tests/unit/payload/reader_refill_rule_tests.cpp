// The reader's refill rule against a scripted decoder. A decoder call may
// fill the window exactly while it consumes the last compressed byte, and
// still hold output that needs no more input; the reader must then call it
// again instead of declaring the stream over. zstd 1.5.4 keeps the last byte
// of a complete frame back in that situation, so only a frame cut off inside
// a raw block shows it for real (fuzz/regressions/payload_frame): this test
// replaces the decoder's four entry points at link time (it links no zstd
// library) with a script of calls. The same script shows how the rest of a
// frame is finished after the end marker: the decoder's result 0 is the one
// signal that a frame is complete. And the script's consumption shows, to
// the byte, when the reader gives consumed input pages back.
#include <gtest/gtest.h>
#include <zstd.h>

#include <string.h>

#include <array>

#include <string>
#include <vector>

#include "launcher/shared/launcher_state.h"
#include "launcher/extraction/payload_reader.h"
#include "launcher/platform/memory_pages.h"
#include "tests/fakes/platform_fakes.h"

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

// ---- consumed input given back --------------------------------------------

constexpr uint64_t kPage = kPlatformPageSize;
constexpr uint64_t kStep = 4u << 20;

// A region over pages that nobody reads (the scripted decoder does not), and
// every release seen: after which decoder call, and its pages as offsets
// from the page that the region begins in. Each release is checked as it
// happens: whole pages, inside the region, below the page that holds the
// decoder's next byte, and beginning where the last one ended.
class InputRelease : public ::testing::Test {
 protected:
  struct Release {
    size_t afterCall;
    uint64_t begin;
    uint64_t end;
  };
  // "after call 2: pages 1 to 1024" for each release, in pages.
  static std::string described(const std::vector<Release>& releases) {
    std::string text;
    for (const Release& r : releases) {
      text += "after call " + std::to_string(r.afterCall) + ": pages " +
              std::to_string(r.begin / kPage) + " to " + std::to_string(r.end / kPage) + "; ";
    }
    return text.empty() ? "none" : text;
  }
  void open(size_t startInPage, size_t size, std::vector<ScriptedCall> calls) {
    memory_.assign(size + startInPage + 2 * kPage, 0);
    uintptr_t data = reinterpret_cast<uintptr_t>(memory_.data());
    pageBase_ = (data + kPage - 1) & ~(kPage - 1);
    start_ = pageBase_ + startInPage;
    size_ = size;
    script = std::move(calls);
    callsMade = 0;
    launcherState = LauncherState{};
    fakeReleasedPages.clear();
    seen_.clear();
    fakeReleaseObserver = [this](const FakeReleasedPages& pages) { check(pages); };
    openPayloadReader(PayloadRegion{reinterpret_cast<const uint8_t*>(start_), size});
  }
  void check(const FakeReleasedPages& pages) {
    uintptr_t next = start_ + launcherState.payloadReader.input.pos;
    EXPECT_EQ(pages.begin % kPage, 0u);
    EXPECT_EQ(pages.size % kPage, 0u);
    EXPECT_GT(pages.size, 0u);
    EXPECT_GE(pages.begin, start_) << "a page that holds bytes before the input";
    EXPECT_LE(pages.begin + pages.size, start_ + size_) << "a page that holds bytes after it";
    EXPECT_LE(pages.begin + pages.size, next & ~(kPage - 1)) << "the decoder's page went";
    if (!seen_.empty()) EXPECT_EQ(pageBase_ + seen_.back().end, pages.begin) << "gap or overlap";
    seen_.push_back({callsMade, pages.begin - pageBase_, pages.begin + pages.size - pageBase_});
  }
  // One decoder call per 1-byte read: each call produces one byte.
  void readCalls(size_t count) {
    for (size_t i = 0; i < count; ++i) {
      char byte;
      readExact(&byte, 1);
    }
  }
  void TearDown() override {
    fakeReleaseObserver = nullptr;
    if (launcherState.payloadReader.decoder != nullptr) closePayloadReader();
  }
  std::vector<uint8_t> memory_;
  uintptr_t pageBase_ = 0, start_ = 0;
  size_t size_ = 0;
  std::vector<Release> seen_;
};

struct ReleaseCase {
  const char* what;
  size_t startInPage;
  size_t regionSize;
  std::vector<size_t> consumed;  // by each decoder call, in order
  std::vector<std::array<uint64_t, 3>> releases;  // after call, begin, end
};

TEST_F(InputRelease, WholePagesBehindTheDecoderOnceAStepIsConsumed) {
  const ReleaseCase cases[] = {
      {"nothing before a whole step; the region's partial first page never", 3, 3 * kStep,
       {kStep - 1, 1, 5}, {{2, kPage, kStep}}},
      {"steps tile the input, each from the page where the last ended", 3, 3 * kStep + 100,
       {kStep, kStep, kStep, 100}, {{1, kPage, kStep}, {2, kStep, 2 * kStep}, {3, 2 * kStep, 3 * kStep}}},
      {"the page the decoder reads on stays, though the cut lies in it", 2048, 2 * kStep,
       {kStep + 100, 10}, {{1, kPage, kStep}}},
      {"a page-aligned region gives back its first page", 0, 2 * kStep, {kStep + 1}, {{1, 0, kStep}}},
      {"one call that passes two cuts gives back both steps", 0, 3 * kStep, {2 * kStep + 7},
       {{1, 0, 2 * kStep}}},
      {"at the end of input: the bytes after the last cut stay, the partial last page too", 3,
       2 * kStep + 1000, {kStep + 500, kStep + 500}, {{1, kPage, kStep}, {2, kStep, 2 * kStep}}},
      {"an input that ends on a cut and a page is given back to its end", 0, 2 * kStep,
       {kStep, kStep}, {{1, 0, kStep}, {2, kStep, 2 * kStep}}},
      {"an input shorter than a step: nothing", 5, kStep - 1, {kStep - 6, 1}, {}},
  };
  for (const ReleaseCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ScriptedCall> calls;
    for (size_t n : c.consumed) calls.push_back({n, 1, 'x'});
    open(c.startInPage, c.regionSize, calls);
    readCalls(calls.size());
    std::vector<Release> expected;
    for (const auto& r : c.releases) expected.push_back({r[0], r[1], r[2]});
    EXPECT_EQ(described(seen_), described(expected));
    EXPECT_EQ(fakeReleasedPages.size(), expected.size());
    closePayloadReader();
  }
}

TEST_F(InputRelease, FinishingTheFrameGivesBackAsReadingDoes) {
  open(3, 2 * kStep + 10,
       {{kStep - 1, 1, 'A'}, {2, 0, 'x'}, {kStep, 5, 'B'}, {9, 1, 'C', 0}, {1, 1, 'D'}});
  readCalls(1);
  EXPECT_TRUE(seen_.empty());
  finishPayloadFrame();
  EXPECT_EQ(callsMade, 4u);
  EXPECT_EQ(described(seen_), described({{2, kPage, kStep}, {3, kStep, 2 * kStep}}));
}

}  // namespace
