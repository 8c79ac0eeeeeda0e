#include "producer/cli/read_back_commands.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>

#include "format/payload_format.h"
#include "producer/host/errors.h"
#include "producer/host/printable_text.h"
#include "producer/payload/name_check.h"
#include "producer/payload/name_digests.h"
#include "producer/payload/attached_payload.h"
#include "producer/payload/payload_extraction.h"
#include "producer/pe/checksum.h"
#include "producer/pe/image.h"
#include "producer/pe/signature_state.h"
#include "producer/payload/text_encoding.h"
#include "producer/cli/packed_executable.h"

namespace {

std::string nameTooLong() {
  return "is longer than " + std::to_string(kPayloadNameMaxUnits) + " UTF-16 units";
}

// The payload's resource, checked down to its signature.
struct OpenPayload {
  PayloadLocation location;
  uint64_t regionOffset = 0, regionLength = 0;  // after the signature
};

OpenPayload openPayload(const FileSource& file, const std::string& label) {
  OpenPayload payload;
  payload.location = locatePayload(file, label);
  char signature[kPayloadSignatureSize] = {};
  if (payload.location.size >= kPayloadSignatureSize) {
    file.read(payload.location.offset, reinterpret_cast<uint8_t*>(signature), kPayloadSignatureSize);
  }
  if (payload.location.size < kPayloadSignatureSize ||
      std::memcmp(signature, kPayloadSignature, kPayloadSignatureSize) != 0) {
    throw ProducerError(label + ": the attached payload does not begin with \"QVH\"");
  }
  payload.regionOffset = payload.location.offset + kPayloadSignatureSize;
  payload.regionLength = payload.location.size - kPayloadSignatureSize;
  return payload;
}

// The first kSignatureHeadBytes of an entry's data, read as it is decoded.
DataChunk keepHead(std::vector<uint8_t>& head) {
  head.clear();
  return [&head](const uint8_t* data, size_t size) {
    size_t take = std::min(size, kSignatureHeadBytes - std::min(kSignatureHeadBytes, head.size()));
    head.insert(head.end(), data, data + take);
  };
}

SignatureState executableSignature(const FileSource& file) {
  std::vector<uint8_t> head(static_cast<size_t>(std::min<uint64_t>(file.size(), kSignatureHeadBytes)));
  file.read(0, head.data(), head.size());
  return readSignatureState(head.data(), head.size());
}

}  // namespace

int listPayload(const std::string& executable, std::ostream& out) {
  FileSource file(executable);
  OpenPayload payload = openPayload(file, executable);
  // The whole payload, its checksum included, is sound before a line is printed.
  scanPayload({file, payload.regionOffset, payload.regionLength, executable});
  PayloadStream stream(file, payload.regionOffset, payload.regionLength, executable);
  size_t count = 0;
  uint64_t total = 0;
  std::vector<uint8_t> head;
  bool complete = readPayloadEntries(stream, [&](const PayloadEntryHeader& entry, const auto& readData) {
    readData(keepHead(head));
    SignatureState state = readSignatureState(head.data(), head.size());
    out << (entry.index == 0 ? '*' : ' ') << ' ' << entry.size << '\t' << displayName(entry.name)
        << (entry.nameTooLong ? "..." : "") << (state.peImage ? (state.isSigned ? "\tsigned" : "\tunsigned") : "")
        << '\n';
    ++count;
    total += entry.size;
  });
  if (!complete) throw ProducerError(executable + ": the payload ends before its end marker");
  out << count << (count == 1 ? " entry, " : " entries, ") << total << " bytes; subsystem "
      << subsystemName(readPeImage(file, executable).subsystem) << "; executable "
      << (executableSignature(file).isSigned ? "signed" : "unsigned") << '\n';
  std::string mode = cacheModeLine(file, executable);
  if (!mode.empty()) out << mode << '\n';
  return kExitSuccess;
}

// ---------------------------------------------------------------------------
// verify
// ---------------------------------------------------------------------------

static uint32_t fileChecksum(const FileSource& file, uint64_t checksumOffset) {
  PeChecksum checksum;
  std::vector<uint8_t> buffer(1 << 20);
  for (uint64_t offset = 0; offset < file.size();) {
    size_t take = static_cast<size_t>(std::min<uint64_t>(buffer.size(), file.size() - offset));
    file.read(offset, buffer.data(), take);
    for (size_t i = 0; i < take; ++i) {
      uint64_t at = offset + i;
      if (at >= checksumOffset && at < checksumOffset + 4) buffer[i] = 0;
    }
    checksum.add(offset, buffer.data(), take);
    offset += take;
  }
  return checksum.finish(file.size());
}

// The main program's full path over the launcher's limit, assuming the
// packer's temporary directory, or "".
static std::string mainPathProblem(const std::u16string& name) {
  if (name.size() <= kMaxMainNameUnits) return "";
  return "is too long for the main program's full path (at most " + std::to_string(kMaxMainNameUnits) +
         " units, assuming a temporary directory of " + std::to_string(kAssumedTempUnits) + " units)";
}

// The problem with an entry name by the packer's rule, which holds more than
// the launcher's, or "".
static std::string packerNameProblem(const std::u16string& name, bool isMain) {
  if (name.size() > kMaxNameUnits) return nameTooLong();
  std::string ignored;
  if (!utf16ToUtf8(name, ignored)) return "holds a UTF-16 unit that is not part of a valid pair";
  size_t start = 0;
  while (true) {
    size_t separator = name.find(u'\\', start);
    std::string problem = componentProblem(name.substr(start, separator == std::u16string::npos
                                                                  ? separator
                                                                  : separator - start));
    if (!problem.empty()) return problem;
    if (separator == std::u16string::npos) break;
    start = separator + 1;
  }
  return isMain ? mainPathProblem(name) : "";
}

// Which rule an entry's name breaks, and why: the launcher's (the executable
// will not start) or only the packer's (the launcher extracts it, but a pack
// of the same folder is refused); "" when it keeps both.
static std::string entryNameProblem(const PayloadEntryHeader& entry) {
  bool isMain = entry.index == 0;
  std::string problem = entry.nameTooLong ? nameTooLong() : launcherNameProblem(entry.name);
  if (problem.empty() && isMain) problem = mainPathProblem(entry.name);
  if (!problem.empty()) return problem + ", which the launcher refuses: the executable will not start";
  problem = packerNameProblem(entry.name, isMain);
  if (!problem.empty()) return problem + ", which only the packer refuses: the launcher would extract it";
  return "";
}

// Each failure as one line, with the program's name in front as every
// other message of the packer has it.
static void printFailures(const std::vector<std::string>& failures, std::ostream& errors) {
  for (const std::string& failure : failures) errors << "kestav-onefile: " << printableText(failure) << '\n';
}

int verifyPayload(const std::string& executable, bool requireSigned, std::ostream& out, std::ostream& errors) {
  FileSource file(executable);
  PeImage image = readPeImage(file, executable);
  // The first failures are kept, the rest only counted: a crafted payload
  // may repeat one fault for millions of entries.
  constexpr size_t kShownFailures = 100;
  std::vector<std::string> failures;
  size_t unshown = 0;
  auto fail = [&](const std::string& what) {
    if (failures.size() < kShownFailures) failures.push_back(executable + ": " + what);
    else ++unshown;
  };

  if (requireSigned && !executableSignature(file).isSigned) fail("the executable carries no signature");
  uint32_t computed = fileChecksum(file, image.checksumOffset());
  if (computed != image.checksum) {
    char text[96];
    std::snprintf(text, sizeof text, "the image checksum is 0x%08X; the file's is 0x%08X", image.checksum,
                  computed);
    fail(text);
  }
  PayloadLocation location;
  try {
    location = locatePayload(file, executable);
  } catch (const ProducerError& error) {
    printFailures({error.what()}, errors);
    return kExitCheckFailed;
  }
  if (location.language != 0) fail("the payload resource is not in the neutral language");
  if (location.languages > 1) fail("resource RT_RCDATA 27 exists in " + std::to_string(location.languages) + " languages");

  // The shortest resource: the signature and the trailer.
  const uint32_t minimumSize = kPayloadSignatureSize + kPayloadTrailerSize;
  char signature[kPayloadSignatureSize] = {};
  if (location.size >= kPayloadSignatureSize) {
    file.read(location.offset, reinterpret_cast<uint8_t*>(signature), kPayloadSignatureSize);
  }
  if (location.size < minimumSize || std::memcmp(signature, kPayloadSignature, kPayloadSignatureSize) != 0) {
    fail(location.size < minimumSize ? "the payload resource is too short (" + std::to_string(location.size) + " bytes)"
                            : "the payload does not begin with \"QVH\"");
    printFailures(failures, errors);
    return kExitCheckFailed;
  }
  uint8_t trailer[kPayloadTrailerSize], header[sizeof kPayloadFrameHeader];
  file.read(location.offset + location.size - kPayloadTrailerSize, trailer, kPayloadTrailerSize);
  if (loadLe64(trailer) != location.size - kPayloadTrailerSize) {
    fail("the trailer holds " + std::to_string(loadLe64(trailer)) + "; the bytes before it number " +
         std::to_string(location.size - kPayloadTrailerSize));
  }
  file.read(location.offset + kPayloadSignatureSize, header, sizeof header);
  bool checksummed = std::memcmp(header, kPayloadFrameHeader, sizeof header) == 0;
  if (!checksummed && std::memcmp(header, kPayloadFrameHeaderNoChecksum, sizeof header) != 0) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "the frame header is not magic, descriptor 0x04 or 0x00, window 0x88 (found %08X %02X %02X)",
                  loadLe32(header), header[4], header[5]);
    fail(text);
  }

  size_t count = 0;
  uint64_t total = 0;
  NameDigestSet seen;
  try {
    uint64_t regionLength = location.size - kPayloadSignatureSize;
    PayloadStream stream(file, location.offset + kPayloadSignatureSize, regionLength, executable);
    std::vector<uint8_t> head;
    bool complete = readPayloadEntries(stream, [&](const PayloadEntryHeader& entry, const auto& readData) {
      if (requireSigned) readData(keepHead(head));
      if (++count > kMaxReadBackEntries) {
        throw ProducerError(executable + ": the payload declares more than " + std::to_string(kMaxReadBackEntries) +
                            " entries, more than this packer reads back; verify stopped there");
      }
      total += entry.size;
      std::string shown = displayName(entry.name) + (entry.nameTooLong ? "..." : "");
      std::string problem = entryNameProblem(entry);
      if (!problem.empty()) fail("entry " + std::to_string(entry.index + 1) + " '" + shown + "' " + problem);
      if (requireSigned) {
        SignatureState state = readSignatureState(head.data(), head.size());
        if (state.peImage && !state.isSigned) {
          fail("entry " + std::to_string(entry.index + 1) + " '" + shown + "' is a PE image without a signature");
        }
      }
      size_t earlier = seen.insert(entry.name, entry.index);
      if (earlier != SIZE_MAX) {
        fail("entry " + std::to_string(entry.index + 1) + " '" + shown + "' repeats the name of entry " +
             std::to_string(earlier + 1) + " (letter case ignored)");
      }
    });
    if (!complete) {
      fail("the payload ends before the end marker");
    } else {
      if (count == 0) fail("the payload holds no entry, so there is no program to start");
      bool frameComplete = false;
      uint64_t extra = stream.drainFrame(frameComplete);
      if (extra) fail(std::to_string(extra) + " bytes follow the end marker");
      if (!frameComplete) fail("the frame does not end after the end marker");
      else if (stream.consumed() + kPayloadTrailerSize != regionLength) {
        fail("the frame is followed by " + std::to_string(regionLength - stream.consumed()) +
             " bytes; only the 8-byte trailer should follow it");
      }
    }
  } catch (const ProducerError& error) {
    failures.push_back(error.what());
  }
  if (unshown) failures.push_back(executable + ": and " + std::to_string(unshown) + " more failures");
  if (!failures.empty()) {
    printFailures(failures, errors);
    return kExitCheckFailed;
  }
  out << printableText(executable) << ": ok (" << count << (count == 1 ? " entry, " : " entries, ") << total
      << " bytes" << (checksummed ? ")\n" : "; no content checksum, so damage that decodes goes unnoticed)\n");
  return kExitSuccess;
}

// ---------------------------------------------------------------------------
// extract
// ---------------------------------------------------------------------------

int extractPayload(const std::string& executable, const std::string& directory, std::ostream& out) {
  FileSource file(executable);
  OpenPayload payload = openPayload(file, executable);
  size_t written = extractPayloadTree(
      {file, payload.regionOffset, payload.regionLength, executable}, directory,
      [&](const PayloadSummary& summary, uint64_t freeBytes) {
        out << printableText(executable) << ": " << summary.entries << (summary.entries == 1 ? " entry, " : " entries, ")
            << summary.declaredBytes << " bytes declared; " << freeBytes << " bytes free for "
            << printableText(directory) << std::endl;
      });
  out << written << (written == 1 ? " file" : " files") << " extracted into " << printableText(directory) << '\n';
  return kExitSuccess;
}
