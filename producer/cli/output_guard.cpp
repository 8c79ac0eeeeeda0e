#include "producer/cli/output_guard.h"

#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "format/payload_format.h"
#include "producer/cli/dependency_file.h"
#include "producer/host/byte_io.h"
#include "producer/host/errors.h"
#include "producer/host/host_path.h"
#include "producer/host/pinned_folder.h"
#include "producer/payload/attached_payload.h"

namespace fs = std::filesystem;

namespace {

// Where `path` lies once every link on its way is resolved: its directory's
// canonical path and its own name (so a link is placed where it stands),
// and the file it leads to when it exists.
struct Placement {
  std::optional<fs::path> placed;
  std::optional<fs::path> resolved;
};

Placement placementOf(const std::string& path) {
  Placement placement;
  std::error_code error;
  fs::path host = hostPath(path);
  fs::path parent = host.parent_path();
  fs::path directory = fs::canonical(parent.empty() ? fs::path(".") : parent, error);
  if (!error) placement.placed = directory / host.filename();
  fs::path resolved = fs::canonical(host, error);
  if (!error) placement.resolved = resolved;
  return placement;
}

[[noreturn]] void refuse(const GuardedOutput& output, const std::string& reason) {
  throw ProducerError(output.option + " " + output.path + ": " + reason);
}

// Refuses `output` when it lies inside the folder, unless it does not exist
// yet or is an earlier output of its kind.
void refuseInsideFolder(const GuardedOutput& output, const std::string& folder, const fs::path& canonicalFolder,
                        const std::string& executable) {
  Placement placement = placementOf(output.path);
  std::optional<fs::path> inside;
  if (placement.placed && isPathWithin(*placement.placed, canonicalFolder)) inside = placement.placed;
  else if (placement.resolved && isPathWithin(*placement.resolved, canonicalFolder)) inside = placement.resolved;
  std::error_code error;
  bool exists = fs::exists(fs::symlink_status(hostPath(output.path), error));
  if (!inside || !exists) return;
  if (isEarlierOutput(output.path, output.kind, executable)) return;
  std::string file = hostText(hostPath(folder) / inside->lexically_relative(canonicalFolder));
  refuse(output, "would replace " + file + ", a file of the application folder; write the output outside " +
                     folder + " (a new file there is allowed, and left out of later packs)");
}

}  // namespace

bool isEarlierOutput(const std::string& path, OutputKind kind, const std::string& output) {
  std::error_code error;
  fs::file_status status = fs::symlink_status(hostPath(path), error);
  if (error || !fs::is_regular_file(status)) return false;
  try {
    FileSource source(path);
    switch (kind) {
      case OutputKind::kExecutable:
        locatePayload(source, path);
        return true;
      case OutputKind::kPayloadResource: {
        char signature[kPayloadSignatureSize] = {};
        if (source.size() < kPayloadSignatureSize + kPayloadTrailerSize) return false;
        source.read(0, signature, sizeof signature);
        return std::memcmp(signature, kPayloadSignature, kPayloadSignatureSize) == 0;
      }
      case OutputKind::kDependencyFile: {
        std::string unreadable;
        std::string rule = dependencyFilePath(output, DependencyFileRole::Target, unreadable) + ":";
        if (source.size() < rule.size()) return false;
        std::string start(rule.size(), '\0');
        source.read(0, start.data(), start.size());
        return start == rule;
      }
    }
  } catch (const ProducerError&) {
  }
  return false;
}

namespace {

// The first entry's name of the payload of the packed executable at `path`,
// or "" when it cannot be read.
std::u16string packedProgramName(const std::string& path) {
  try {
    FileSource file(path);
    PayloadLocation location = locatePayload(file, path);
    if (location.size < kPayloadSignatureSize) return u"";
    PayloadStream stream(file, location.offset + kPayloadSignatureSize, location.size - kPayloadSignatureSize, path);
    std::u16string name;
    for (size_t i = 0; i <= kPayloadNameMaxUnits; ++i) {
      uint8_t unit[2];
      if (!stream.readExact(unit, 2)) return u"";
      char16_t value = static_cast<char16_t>(unit[0] | unit[1] << 8);
      if (value == 0) return name;
      name.push_back(value);
    }
  } catch (const ProducerError&) {
  }
  return u"";
}

}  // namespace

void refuseOtherPackedProgram(const GuardedOutput& output, const std::string& folder,
                              const std::u16string& mainEntryName) {
  std::error_code error;
  fs::path canonicalFolder = fs::canonical(hostPath(folder), error);
  Placement placement = placementOf(output.path);
  if (error || !placement.resolved || !isPathWithin(*placement.resolved, canonicalFolder)) return;
  if (!isEarlierOutput(output.path, OutputKind::kExecutable, output.path)) return;
  if (packedProgramName(output.path) == mainEntryName) return;
  refuse(output, "is a packed program of the application folder " + folder +
                     " that carries another main program; write the output outside it");
}

void refuseOutputsOverInputs(const std::vector<GuardedOutput>& outputs, const std::string& folder,
                             const std::vector<GuardedInput>& inputs) {
  std::vector<std::optional<FileIdentity>> seen;
  for (const GuardedOutput& output : outputs) {
    std::error_code error;
    if (fs::is_directory(hostPath(output.path), error)) {
      refuse(output, "is a directory; name the file to write");
    }
    FileIdentity identity;
    bool exists = identifyPath(output.path, identity);
    for (size_t i = 0; i < seen.size(); ++i) {
      bool same = exists && seen[i] && *seen[i] == identity;
      std::optional<fs::path> here = placementOf(output.path).placed, there = placementOf(outputs[i].path).placed;
      bool sameName = here && there && *here == *there;
      if (same || sameName) refuse(output, "is also the output of " + outputs[i].option + " " + outputs[i].path);
    }
    seen.push_back(exists ? std::optional<FileIdentity>(identity) : std::nullopt);
    if (!exists) continue;
    for (const GuardedInput& input : inputs) {
      FileIdentity inputIdentity;
      if (identifyPath(input.path, inputIdentity) && inputIdentity == identity) {
        refuse(output, "is " + input.role + " " + input.path + ", which this command reads; choose another output");
      }
    }
  }
  if (folder.empty()) return;
  std::error_code error;
  fs::path canonicalFolder = fs::canonical(hostPath(folder), error);
  if (error) return;  // the walk names the folder's problem
  for (const GuardedOutput& output : outputs) {
    refuseInsideFolder(output, folder, canonicalFolder, outputs.front().path);
  }
}
