// The end of the payload's frame, past the entry stream's end marker: the
// launcher decodes the frame to its end before it starts the child, so a
// content checksum that does not match and a frame cut off after the end
// marker are damaged data, and the child (the probe) never runs. Bytes after
// the frame stay unread. Real zstd frames, real launches.
#include <string>
#include <vector>

#include "tests/e2e/child/child_e2e_fixture.h"
#include "tests/harness/noise.h"

namespace {

const char kDecodeFailed[] = "Error, couldn't decode attached data.\r\n";

using FrameEnd = ChildLaunch;

std::string lastByteFlipped(std::string frame) {
  frame.back() ^= 0x01;
  return frame;
}

std::string cut(const std::string& frame, size_t bytes) { return frame.substr(0, frame.size() - bytes); }

// "QVH" and the frame, with no trailer: the resource ends with the frame.
std::string withoutTrailer(const std::string& frame) { return "QVH" + frame; }

TEST_F(FrameEnd, ADamagedOrCutOffEndIsRefusedBeforeTheChildStarts) {
  std::string stream = entryStream(probeEntries());
  // Bytes in the frame after the end marker: the decoder reaches the
  // frame's end, and its checksum, only well after the end marker.
  std::string trailing = noise(400000, 7);
  FrameOptions checked;
  checked.checksum = true;
  std::string plain = compressFrame(stream, checked);
  std::string longer = compressFrame(stream + trailing, checked);
  std::string longerUnchecked = compressFrame(stream + trailing);
  struct Case {
    const char* what;
    std::string resource;
  };
  std::vector<Case> cases = {
      {"last checksum byte flipped", payloadResource(lastByteFlipped(plain))},
      {"last checksum byte flipped, bytes after the end marker",
       payloadResource(lastByteFlipped(longer))},
      {"checksum cut off, the resource ends there", withoutTrailer(cut(plain, 4))},
      {"last checksum byte cut off, the trailer follows", payloadResource(cut(plain, 1))},
      {"cut inside the bytes after the end marker, the resource ends there",
       withoutTrailer(cut(longerUnchecked, 3000))},
      {"cut inside the bytes after the end marker, the trailer follows",
       payloadResource(cut(longerUnchecked, 3000))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteFileW(reportPath_.c_str());
    ProcessResult result = runProcess(runOf(launcherWithResource(c.resource), L"launcher.exe"));
    ASSERT_TRUE(result.started) << "start error " << result.startError;
    EXPECT_EQ(result.exitCode, 2u);
    EXPECT_EQ(result.standardOutput, kDecodeFailed);
    EXPECT_EQ(result.standardError, "");
    EXPECT_FALSE(pathExists(reportPath_)) << "the child was started";
  }
}

// The control: the same frame intact, with bytes after the end marker, then
// junk after the frame and the trailer, which are never decoded.
TEST_F(FrameEnd, AnIntactFrameWithBytesAfterTheEndMarkerStartsTheChild) {
  std::string stream = entryStream(probeEntries());
  FrameOptions checked;
  checked.checksum = true;
  std::string frame = compressFrame(stream + noise(400000, 7), checked);
  for (const std::string& after : {std::string("junk that is no frame"), skippableFrame("s")}) {
    ProcessRun run = runOf(launcherWithResource(payloadResource(frame + after)), L"launcher.exe");
    set(run, L"PROBE_EXIT_CODE", L"7");
    ProcessResult result = runProcess(run);
    ASSERT_TRUE(result.started) << "start error " << result.startError;
    EXPECT_EQ(result.exitCode, 7u) << result.standardOutput << result.standardError;
    EXPECT_TRUE(report().has("pid"));
    EXPECT_TRUE(listTree(temp_).empty());
  }
}

}  // namespace
