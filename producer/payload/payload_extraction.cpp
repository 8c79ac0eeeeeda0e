#include "producer/payload/payload_extraction.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "format/payload_format.h"
#include "producer/host/confined_directory.h"
#include "producer/host/errors.h"
#include "producer/host/host_path.h"
#include "producer/payload/name_check.h"
#include "producer/payload/name_digests.h"
#include "producer/payload/text_encoding.h"

namespace {

uint64_t saturatingAdd(uint64_t total, uint64_t more) { return total > UINT64_MAX - more ? UINT64_MAX : total + more; }

std::string plural(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + (count == 1 ? one : many);
}

// Decodes on from the end marker to the frame's end, where the decoder
// checks the content checksum (when the frame has one).
void decodeToFrameEnd(PayloadStream& stream, const std::string& label) {
  bool complete = false;
  stream.drainFrame(complete);
  if (!complete) throw ProducerError(label + ": the attached payload is damaged: its frame is cut short after the end marker");
}

[[noreturn]] void endsEarly(const std::string& label) {
  throw ProducerError(label + ": the attached payload is damaged: it ends before its end marker");
}

[[noreturn]] void changedMeanwhile(const std::string& label) {
  throw ProducerError(label + ": changed while it was being extracted (it no longer reads as it did)");
}

// The open directories of the entry written last, from the top down, so that
// entries in the same directory reuse them.
using OpenDirectories = std::vector<std::pair<std::string, ConfinedDirectory>>;

// The directory that `components` (all but the last, the file) lead to
// below `top`, made where missing and reached one handle at a time.
const ConfinedDirectory& directoryFor(const std::vector<std::string>& components, const ConfinedDirectory& top,
                                      OpenDirectories& open) {
  size_t depth = components.size() - 1, kept = 0;
  while (kept < open.size() && kept < depth && open[kept].first == components[kept]) ++kept;
  open.erase(open.begin() + static_cast<ptrdiff_t>(kept), open.end());
  for (size_t i = kept; i < depth; ++i) {
    ConfinedDirectory next = (i == 0 ? top : open[i - 1].second).child(components[i], true);
    open.emplace_back(components[i], std::move(next));
  }
  return depth == 0 ? top : open.back().second;
}

// The second decoding: every entry written below `staging`. The payload
// must read as the scan found it; the frame is decoded to its end again.
size_t writeEntries(const PayloadRegion& region, const ConfinedDirectory& staging, const PayloadSummary& scanned) {
  PayloadStream stream(region.file, region.offset, region.length, region.label);
  OpenDirectories open;
  size_t written = 0;
  uint64_t declared = 0;
  bool complete = readPayloadEntries(stream, [&](const PayloadEntryHeader& entry, const auto& readData) {
    declared = saturatingAdd(declared, entry.size);
    std::vector<std::string> components;
    if (written == scanned.entries || declared > scanned.declaredBytes || !extractionProblem(entry, components).empty()) {
      changedMeanwhile(region.label);
    }
    ConfinedFile file = directoryFor(components, staging, open).createFile(components.back());
    readData([&](const uint8_t* data, size_t size) { file.write(data, size); });
    file.close();
    ++written;
  });
  if (!complete) endsEarly(region.label);
  decodeToFrameEnd(stream, region.label);
  if (written != scanned.entries) changedMeanwhile(region.label);
  return written;
}

ProducerError withSuffix(const ProducerError& error, const std::string& suffix) {
  return ProducerError(std::string(error.what()) + suffix, error.status());
}

}  // namespace

PayloadSummary scanPayload(const PayloadRegion& region, const EntryCheck& check) {
  PayloadStream stream(region.file, region.offset, region.length, region.label);
  PayloadSummary summary;
  bool complete = readPayloadEntries(stream, [&](const PayloadEntryHeader& entry, const auto&) {
    summary.declaredBytes = saturatingAdd(summary.declaredBytes, entry.size);
    if (++summary.entries > kMaxReadBackEntries) {
      throw ProducerError(region.label + ": the payload declares more than " + std::to_string(kMaxReadBackEntries) +
                          " entries, more than this packer reads back (a payload holds one entry per file)");
    }
    if (check) check(entry, summary.declaredBytes);
  });
  if (!complete) endsEarly(region.label);
  decodeToFrameEnd(stream, region.label);
  return summary;
}

std::string extractionProblem(const PayloadEntryHeader& entry, std::vector<std::string>& components) {
  components.clear();
  if (entry.nameTooLong) return "is longer than " + std::to_string(kPayloadNameMaxUnits) + " UTF-16 units";
  std::string text;
  if (!utf16ToUtf8(entry.name, text)) return "holds a UTF-16 unit that is not part of a valid pair";
  if (text.find(':') != std::string::npos) return "contains a colon";
  std::string component;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\\' || text[i] == '/') {
      if (component == "..") return "has a '..' component";
      if (!component.empty() && component != ".") components.push_back(component);
      component.clear();
    } else {
      component.push_back(text[i]);
    }
  }
  if (components.empty()) return "names no file";
  return "";
}

// The scan before extract writes anything: every name checked, and the
// declared total held against the free space as each entry's size is read,
// so that a size beyond it is refused without decoding on.
static PayloadSummary scanForExtraction(const PayloadRegion& region, const std::string& directory,
                                        uint64_t freeBytes) {
  NameDigestSet names;
  return scanPayload(region, [&](const PayloadEntryHeader& entry, uint64_t declared) {
    std::vector<std::string> components;
    std::string problem = extractionProblem(entry, components);
    size_t earlier = problem.empty() ? names.insert(entry.name, entry.index) : SIZE_MAX;
    if (earlier != SIZE_MAX) {
      problem = "repeats the name of entry " + std::to_string(earlier + 1) +
                " (letter case ignored), so the files would depend on their order";
    }
    if (!problem.empty()) {
      throw ProducerError(region.label + ": refusing entry '" + displayName(entry.name) +
                          (entry.nameTooLong ? "..." : "") + "': it " + problem);
    }
    if (declared > freeBytes) {
      throw ProducerError(region.label + ": the payload declares " + (declared == UINT64_MAX ? "over " : "") +
                          std::to_string(declared) + " bytes in its first " +
                          plural(entry.index + 1, " entry", " entries") + ", more than the " +
                          std::to_string(freeBytes) + " bytes free for " + directory);
    }
  });
}

// Removes the staging directory through the handles held since it was made:
// its name may have been swapped meanwhile, and then only a link or an empty
// directory goes by name. The handle is closed first: Windows removes no
// directory that is held open.
static void discardStaging(const ConfinedDirectory& target, ConfinedDirectory& staging, const std::string& name) {
  staging.removeContents();
  { ConfinedDirectory closing = std::move(staging); }
  target.removeChild(name);
}

size_t extractPayloadTree(const PayloadRegion& region, const std::string& directory,
                          const std::function<void(const PayloadSummary&, uint64_t freeBytes)>& beforeWriting) {
  const std::string nothingWritten = "; nothing was written into " + directory;
  uint64_t freeBytes = freeBytesAt(directory);
  PayloadSummary summary;
  try {
    summary = scanForExtraction(region, directory, freeBytes);
  } catch (const ProducerError& error) {
    throw withSuffix(error, nothingWritten);
  }
  if (beforeWriting) beforeWriting(summary, freeBytes);

  bool created = false;
  ConfinedDirectory target = ConfinedDirectory::open(directory, true, &created);
  std::string stagingName;
  ConfinedDirectory staging = target.makeFreshChild(".kestav-extract-", stagingName);
  size_t written = 0;
  try {
    written = writeEntries(region, staging, summary);
    target.mergeFrom(staging, true);
  } catch (const ProducerError& error) {
    discardStaging(target, staging, stagingName);
    { ConfinedDirectory closing = std::move(target); }
    std::error_code ignored;
    if (created) std::filesystem::remove(hostPath(directory), ignored);  // only while empty
    throw withSuffix(error, nothingWritten);
  }
  try {
    target.mergeFrom(staging, false);
  } catch (const ProducerError& error) {
    discardStaging(target, staging, stagingName);
    throw withSuffix(error, "; the extraction into " + directory +
                                " stopped while moving the files into place: some are there, the rest were removed");
  }
  discardStaging(target, staging, stagingName);
  return written;
}
