#include "producer/pe/application_look.h"

#include <algorithm>
#include <memory>

#include "producer/host/errors.h"

namespace {

// A manifest larger than this is not read for its execution level.
constexpr uint32_t kMaxManifestBytes = 1 << 20;

void readVersion(const PeImage& image, const ByteSource& source, const std::string& label, MainProgramLook& look) {
  std::vector<ResourceLocation> found = findResources(image, source, kResourceVersion, kVersionInfoId);
  if (found.empty()) return;
  std::vector<uint8_t> bytes = readResourceData(source, preferredLanguage(found, 0));
  VersionInfo parsed;
  std::string problem;
  if (bytes.size() > 0xFFFF || !parseVersionInfo(bytes, parsed, problem)) {
    look.warnings.push_back(label + ": " + (problem.empty() ? "its version information is damaged" : problem) +
                            "; the output carries no version information");
    return;
  }
  look.version = std::move(bytes);
}

void readManifest(const PeImage& image, const ByteSource& source, const std::string& label, MainProgramLook& look) {
  std::vector<ResourceLocation> found = findResources(image, source, kResourceManifest, kProcessManifestId);
  if (found.empty()) return;
  const ResourceLocation& chosen = preferredLanguage(found, 0);
  if (chosen.size > kMaxManifestBytes) {
    look.warnings.push_back(label + ": its manifest is larger than 1 MiB; its execution level is not taken");
    return;
  }
  ExecutionLevel level;
  std::string problem;
  if (readExecutionLevel(readResourceData(source, chosen), level, problem)) {
    look.executionLevel = level;
  } else if (!problem.empty()) {
    look.warnings.push_back(label + ": " + problem + "; the output asks for asInvoker");
  }
}

void removeIcons(ResourceTree& tree) {
  removeResourceType(tree, kResourceGroupIcon);
  removeResourceType(tree, kResourceIcon);
}

void setVersion(ResourceTree& tree, std::vector<uint8_t> bytes) {
  ResourceLeaf leaf;
  leaf.data = std::move(bytes);
  setResource(tree, kResourceVersion, kVersionInfoId, std::move(leaf));
}

// The version information for --version-info: the main program's (or a new
// one) with the given strings set.
std::vector<uint8_t> versionWithStrings(const MainProgramLook* main, const LookOptions& options) {
  VersionInfo info = emptyVersionInfo();
  std::string ignored;
  if (main && main->version) parseVersionInfo(*main->version, info, ignored);
  for (const auto& [key, value] : options.versionStrings) setVersionString(info, key, value);
  return serializeVersionInfo(info);
}

void setExecutionLevel(ResourceTree& tree, const ExecutionLevel& level, const std::string& stubLabel) {
  ResourceLeaf* manifest = findLeaf(tree, kResourceManifest, kProcessManifestId);
  if (manifest) {
    manifest->data = withExecutionLevel(manifest->data, level, stubLabel);
  } else if (!(level == ExecutionLevel())) {
    ResourceLeaf leaf;
    leaf.data = withExecutionLevel({}, level, stubLabel);
    setResource(tree, kResourceManifest, kProcessManifestId, std::move(leaf));
  }
}

}  // namespace

MainProgramLook readMainProgramLook(const ByteSource& source, const std::string& label) {
  PeImage image;
  try {
    image = readPeImage(source, label);
  } catch (const ProducerError&) {
    return MainProgramLook();
  }
  return readMainProgramLook(image, source, label);
}

MainProgramLook readMainProgramLook(const PeImage& image, const ByteSource& source, const std::string& label) {
  MainProgramLook look;
  look.isImage = true;
  look.subsystem = image.subsystem;
  // Each part on its own: a damaged icon does not cost the version.
  auto attempt = [&](const char* part, auto read) {
    try {
      read();
    } catch (const ProducerError& error) {
      look.warnings.push_back(std::string(error.what()) + "; the output carries no " + part + " of it");
    }
  };
  attempt("icon", [&] {
    IconGroup group;
    std::string problem;
    if (readIconGroup(image, source, group, problem)) look.icon = std::move(group);
    else if (!problem.empty()) look.warnings.push_back(label + ": " + problem + "; the output carries no icon");
  });
  attempt("version information", [&] { readVersion(image, source, label, look); });
  attempt("execution level", [&] { readManifest(image, source, label, look); });
  return look;
}

std::string versionKeyProblem(const std::string& key) {
  const std::vector<std::string>& keys = versionStringKeys();
  if (std::find(keys.begin(), keys.end(), key) != keys.end()) return "";
  std::string known;
  for (const std::string& each : keys) known += (known.empty() ? "" : ", ") + each;
  return "unknown key '" + key + "' (known: " + known + ")";
}

std::string executionLevelProblem(const std::string& level) {
  const std::vector<std::string>& levels = executionLevels();
  if (std::find(levels.begin(), levels.end(), level) != levels.end()) return "";
  return "'" + level + "' is not asInvoker, highestAvailable or requireAdministrator";
}

IconGroup readIconFile(const std::string& path) { return parseIconFile(readWholeFile(path), path); }

ImageEdits lookEdits(const MainProgramLook* main, const LookOptions& options, const IconGroup* iconFile,
                     const std::string& stubLabel) {
  ImageEdits edits;
  if (options.subsystem) edits.subsystem = options.subsystem;
  else if (main) edits.subsystem = main->subsystem == kSubsystemConsole ? kSubsystemConsole : kSubsystemGui;

  std::shared_ptr<IconGroup> icon;
  if (iconFile) {
    icon = std::make_shared<IconGroup>(*iconFile);
  } else if (main && main->icon) {
    icon = std::make_shared<IconGroup>(*main->icon);
  }
  std::shared_ptr<std::vector<uint8_t>> version;
  if (!options.versionStrings.empty()) {
    version = std::make_shared<std::vector<uint8_t>>(versionWithStrings(main, options));
  } else if (main && main->version) {
    version = std::make_shared<std::vector<uint8_t>>(*main->version);
  }
  std::shared_ptr<ExecutionLevel> level;
  if (main && main->executionLevel) level = std::make_shared<ExecutionLevel>(*main->executionLevel);
  if (!options.executionLevel.empty()) {
    if (!level) level = std::make_shared<ExecutionLevel>();
    level->level = options.executionLevel;
  }
  // With the main program in hand, the output is the application: what it
  // lacks, the output lacks too, rather than showing the stub's own.
  bool application = main != nullptr && main->isImage;
  edits.editResources = [icon, version, level, stubLabel, application](ResourceTree& tree) {
    if (icon) setIconGroup(tree, *icon);
    else if (application) removeIcons(tree);
    if (version) setVersion(tree, *version);
    else if (application) removeResourceType(tree, kResourceVersion);
    if (level) setExecutionLevel(tree, *level, stubLabel);
  };
  return edits;
}
