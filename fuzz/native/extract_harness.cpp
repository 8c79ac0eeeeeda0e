#include "extract_harness.h"

#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "launcher/shared/launcher_state.h"
#include "launcher/extraction/entry_extraction.h"
#include "launcher/extraction/extraction_tree.h"
#include "launcher/extraction/payload_reader.h"
#include "stand_in/memory_fs.h"
#include "stand_in/run_control.h"
#include "stand_in/stand_in_paths.h"

namespace {

const char kDecodeFailed[] = "Error, couldn't decode attached data.\n";
const char kDiskFullReport[] =
    "Error, couldn't unpack file to target path. ([Error 112] There is not enough space on the "
    "disk.\r\n)\n";

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "\n*** extraction fault: %s\n", what.c_str());
  std::abort();
}

void expect(bool condition, const std::string& what) {
  if (!condition) fault(what);
}

// ---- the reference reading of an entry stream ------------------------------

enum class Expected { Success, DecodeFailed, Aborted };

struct ExpectedEntry {
  std::u16string path;
  uint64_t size = 0;
  uint64_t available = 0;  // data bytes present in the stream (< size only for the last)
  uint64_t hash = memfs::kFnvStart;  // over the available bytes
  size_t dataOffset = 0;             // where the data starts in the stream
};

struct Reference {
  Expected ending = Expected::Success;
  std::vector<ExpectedEntry> entries;  // every entry whose file is opened
};

bool isSeparator(char16_t unit) { return unit == u'\\' || unit == u'/'; }

// The names the launcher refuses: a ".." component, a ':' anywhere, or a
// component that names a device.
bool nameIsUnsafe(const std::u16string& name) {
  if (name.find(u':') != std::u16string::npos) return true;
  size_t start = 0;
  for (;;) {
    size_t end = start;
    while (end < name.size() && !isSeparator(name[end])) ++end;
    if (name.compare(start, end - start, u"..") == 0) return true;
    if (memfs::isDeviceName(name.substr(start, end - start))) return true;
    if (end == name.size()) return false;
    start = end + 1;
  }
}

Reference readReference(const std::u16string& target, const std::string& stream) {
  Reference ref;
  size_t pos = 0;
  auto remaining = [&] { return stream.size() - pos; };
  for (;;) {
    std::u16string name;
    bool terminated = false;
    while (name.size() < kEntryNameCapacity) {
      if (remaining() < 2) break;
      char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(stream[pos]) |
                                            (static_cast<unsigned char>(stream[pos + 1]) << 8));
      pos += 2;
      if (unit == 0) {
        terminated = true;
        break;
      }
      name += unit;
    }
    if (!terminated) {
      ref.ending = Expected::DecodeFailed;
      return ref;
    }
    if (name.empty()) return ref;
    if (nameIsUnsafe(name)) {
      ref.ending = Expected::DecodeFailed;
      return ref;
    }
    std::u16string path = target + u"\\" + name;
    if (path.size() + 1 > kPathCapacity ||
        (ref.entries.empty() && path.size() + 1 > kFirstEntryPathCapacity)) {
      ref.ending = Expected::Aborted;
      return ref;
    }
    if (remaining() < 8) {
      ref.ending = Expected::DecodeFailed;
      return ref;
    }
    uint64_t size = 0;
    for (int i = 7; i >= 0; --i) size = (size << 8) | static_cast<unsigned char>(stream[pos + i]);
    pos += 8;
    ExpectedEntry entry;
    entry.path = path;
    entry.size = size;
    entry.available = size < remaining() ? size : remaining();
    entry.hash = memfs::fnv1a(memfs::kFnvStart, stream.data() + pos, entry.available);
    entry.dataOffset = pos;
    pos += entry.available;
    ref.entries.push_back(entry);
    if (entry.available < size) {
      ref.ending = Expected::DecodeFailed;
      return ref;
    }
  }
}

// ---- running the launcher code ---------------------------------------------

std::string compressedRegion;

void extractionBody() {
  PayloadRegion region{reinterpret_cast<const uint8_t*>(compressedRegion.data()),
                       compressedRegion.size()};
  openPayloadReader(region);
  extractEntries();
  closePayloadReader();
}

// What a process end leaves behind: the extraction's tree and the reader's
// buffers (released by nothing, since the process would end) and the
// remembered directories.
void resetLauncherState() {
  releaseExtractionTree();
  ZSTD_freeDCtx(launcherState.payloadReader.decoder);
  free(launcherState.payloadReader.output.dst);
  for (int32_t i = 0; i < launcherState.rememberedDirectoryCount; ++i) {
    free(launcherState.rememberedDirectories[i]);
  }
  memset(&launcherState, 0, sizeof launcherState);
}

std::u16string unitsOf(const wchar_t* text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

std::string utf8(const std::u16string& text) { return utf8FromUnits(text.c_str()); }

// The writes of one open: whole chunks of 32768 bytes but the last.
void checkChunks(const memfs::OpenRecord& open) {
  for (size_t i = 0; i + 1 < open.writeLengths.size(); ++i) {
    expect(open.writeLengths[i] == kWriteBufferSize, "a chunk before the last is not full: " + utf8(open.path));
  }
}

void checkCompletedEntry(const memfs::OpenRecord& open, const ExpectedEntry& entry) {
  expect(open.succeeded && open.closed, "entry file not opened and closed: " + utf8(open.path));
  expect(open.written.size == entry.size, "entry written with the wrong size: " + utf8(open.path));
  expect(open.written.hash == entry.hash, "entry written with the wrong content: " + utf8(open.path));
  checkChunks(open);
}

}  // namespace

std::u16string standardTargetDirectory() {
  std::u16string temp = kStandInTempDirectory;
  while (!temp.empty() && temp.back() == u'\\') temp.pop_back();
  return temp + u"\\onefile_4242_133000000000000000";
}

std::u16string targetDirectoryOfLength(size_t length) {
  std::u16string target = standardTargetDirectory();
  while (target.size() + 2 <= length) {
    size_t component = length - target.size() - 1;
    if (component > 200) component = 200;
    if (length - target.size() - 1 - component == 1) --component;  // no empty last piece
    target += u'\\';
    target.append(component, u'x');
  }
  return target;
}

std::string compressForFuzzing(const std::string& content) {
  std::string frame(ZSTD_compressBound(content.size()), '\0');
  size_t written = ZSTD_compress(frame.data(), frame.size(), content.data(), content.size(), 1);
  if (ZSTD_isError(written)) fault("compression failed");
  frame.resize(written);
  return frame;
}

void runAndCheckExtraction(const ExtractionSetup& setup, const std::string& compressed,
                           const std::string& decoded, bool decodedIsExact) {
  memfs::reset(setup.targetDirectory, setup.diskCapacity);
  resetLauncherState();
  const std::u16string& target = setup.targetDirectory;
  memcpy(launcherState.targetDirectory, target.c_str(), (target.size() + 1) * sizeof(char16_t));
  compressedRegion = compressed;

  RunRecord run = runGuarded(extractionBody);
  std::u16string firstEntryPath = unitsOf(launcherState.firstEntryPath);
  resetLauncherState();

  const std::vector<memfs::OpenRecord>& opens = memfs::opens();
  Reference ref = readReference(target, decoded);

  // The opens follow the entries in stream order, each on its own path.
  // KESTAV_FUZZ_DEBUG=1 shows both sides, to read a crash report.
  if (std::getenv("KESTAV_FUZZ_DEBUG") != nullptr) {
    std::fprintf(stderr, "reference: %zu decoded bytes (%s), %zu entries, ending %d\n", decoded.size(),
                 decodedIsExact ? "exact" : "a prefix", ref.entries.size(), static_cast<int>(ref.ending));
    for (const ExpectedEntry& entry : ref.entries) {
      std::fprintf(stderr, "  entry %s size %llu available %llu\n", utf8(entry.path).c_str(),
                   static_cast<unsigned long long>(entry.size), static_cast<unsigned long long>(entry.available));
    }
    std::fprintf(stderr, "launcher: ending %d status %d, stdout '%s', stderr '%s'\n", static_cast<int>(run.ending),
                 run.exitStatus, run.standardOutput.c_str(), run.standardError.c_str());
    for (const memfs::OpenRecord& open : opens) {
      std::fprintf(stderr, "  open %s wrote %llu\n", utf8(open.path).c_str(),
                   static_cast<unsigned long long>(open.written.size));
    }
  }
  // Where the reference decoder stopped early, only what it decoded can be
  // compared.
  expect(!decodedIsExact || opens.size() <= ref.entries.size(), "more files opened than the stream has entries");
  size_t compared = opens.size() < ref.entries.size() ? opens.size() : ref.entries.size();
  for (size_t i = 0; i < compared; ++i) {
    expect(memfs::sameEntryPath(opens[i].path, ref.entries[i].path),
           "file opened on the wrong path: " + utf8(opens[i].path));
  }
  // Every open but the last belongs to a completed entry.
  for (size_t i = 0; i + 1 < opens.size(); ++i) {
    if (i + 1 < ref.entries.size() || (i < ref.entries.size() && decodedIsExact)) {
      checkCompletedEntry(opens[i], ref.entries[i]);
    }
    checkChunks(opens[i]);
  }
  if (!opens.empty()) checkChunks(opens.back());
  if (!ref.entries.empty() && !opens.empty()) {
    expect(firstEntryPath == ref.entries[0].path, "firstEntryPath is not the first entry's path");
  }

  switch (run.ending) {
    case RunEnding::Returned: {
      expect(!decodedIsExact || ref.ending == Expected::Success,
             "extraction returned where the stream is not complete");
      if (ref.ending != Expected::Success) return;  // the reference decoder stopped early
      expect(opens.size() == ref.entries.size(), "not every entry was written");
      if (!opens.empty()) checkCompletedEntry(opens.back(), ref.entries.back());
      expect(memfs::openHandles() == 0, "a file handle was left open");
      expect(run.standardOutput.empty() && run.standardError.empty(), "a successful extraction wrote a message");
      expect(firstEntryPath == (ref.entries.empty() ? u"" : ref.entries[0].path), "wrong firstEntryPath");
      // What stays on disk: every entry's file, the later of two equal names.
      for (const ExpectedEntry& entry : ref.entries) {
        memfs::FileState file;
        expect(memfs::lookupFile(entry.path, &file), "entry file missing: " + utf8(entry.path));
      }
      for (size_t i = ref.entries.size(); i-- > 0;) {
        std::u16string key = memfs::keyOf(ref.entries[i].path);
        bool later = false;
        for (size_t j = i + 1; j < ref.entries.size(); ++j) later |= memfs::keyOf(ref.entries[j].path) == key;
        if (later) continue;
        memfs::FileState file;
        memfs::lookupFile(ref.entries[i].path, &file);
        expect(file.size == ref.entries[i].size && file.hash == ref.entries[i].hash,
               "file on disk differs from its last entry: " + utf8(ref.entries[i].path));
      }
      return;
    }
    case RunEnding::Aborted:
      // Only a path that does not fit ends the process this way, before
      // anything of its entry is created.
      expect(ref.ending == Expected::Aborted || !decodedIsExact, "abnormal end where no path overflows");
      if (ref.ending == Expected::Aborted) {
        expect(opens.size() == ref.entries.size(), "abnormal end at the wrong entry");
        if (!opens.empty()) checkCompletedEntry(opens.back(), ref.entries.back());
      }
      expect(run.standardOutput.empty() && run.standardError.empty(), "abnormal end with a message");
      return;
    case RunEnding::Exited:
      break;
  }

  expect(run.exitStatus == 2, "exit with a status other than 2");
  if (run.standardOutput == kDecodeFailed) {
    expect(run.standardError.empty(), "decode failure with a message on standard error");
    if (decodedIsExact) expect(ref.ending == Expected::DecodeFailed, "decode failure on a stream that decodes");
    // The reader may give up before the reference decoder does, on damaged
    // data only: a frame cut off inside a raw block leaves decoded bytes in
    // the decoder after its last input byte was consumed, and the reader
    // stops once the input is gone unless its own last decoder call filled
    // the window. Whatever reached the files must still be exact: whole
    // chunks, each the entry's own bytes.
    if (!opens.empty() && opens.size() <= ref.entries.size()) {
      const memfs::OpenRecord& last = opens.back();
      const ExpectedEntry& entry = ref.entries[opens.size() - 1];
      if (last.written.size < entry.size) {
        expect(last.written.size % kWriteBufferSize == 0, "a cut-off entry kept a partial chunk");
        expect(last.written.size <= entry.available, "a cut-off entry kept more than the stream holds");
        uint64_t prefix = memfs::fnv1a(memfs::kFnvStart, decoded.data() + entry.dataOffset,
                                       static_cast<size_t>(last.written.size));
        expect(last.written.hash == prefix, "a cut-off entry kept bytes that are not its own");
        if (opens.size() == ref.entries.size() && decodedIsExact) {
          // Cut off where the reference says: every whole chunk is kept.
          expect(last.written.size <= entry.available / kWriteBufferSize * kWriteBufferSize,
                 "a cut-off entry kept more than its whole chunks");
        }
      } else {
        checkCompletedEntry(last, entry);
      }
    }
    return;
  }
  expect(run.standardOutput.empty(), "unexpected message on standard output: " + run.standardOutput);
  // The entry being written: the one whose open failed, or the one after
  // the last open that succeeded, when a directory on its way could not be
  // made.
  size_t current = opens.empty() || opens.back().succeeded ? opens.size() : opens.size() - 1;
  if (run.standardError.rfind("Error, failed to open '", 0) == 0) {
    expect(current < ref.entries.size(), "open failure reported after the last entry");
    const std::u16string& path = ref.entries[current].path;
    expect(run.standardError == "Error, failed to open '" + utf8(path) + "' for writing.\n",
           "open failure reported for another entry: " + run.standardError);
    // The stand-in must have had a reason of its own: something in the
    // way, or a name it refuses.
    expect(memfs::openFailureIsExplained(path), "open failure without a cause: " + utf8(path));
    return;
  }
  expect(!opens.empty(), "exit 2 with a message but no file opened: " + run.standardError);
  const memfs::OpenRecord& last = opens.back();
  expect(run.standardError == kDiskFullReport, "unexpected message on standard error: " + run.standardError);
  expect(memfs::diskFull() && last.writeFailed, "unpack failure without a failed write");
}
