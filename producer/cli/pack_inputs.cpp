#include "producer/cli/pack_inputs.h"

#include <algorithm>
#include <filesystem>

#include "producer/host/errors.h"
#include "producer/host/host_path.h"
#include "producer/host/output_file.h"
#include "producer/host/printable_text.h"
#include "producer/payload/folder_checks.h"
#include "producer/payload/name_digests.h"
#include "producer/payload/path_glob.h"

namespace fs = std::filesystem;

namespace {

// A glob as it is matched: '\' read as '/', a leading "./" or "/" dropped
// (every path is inside APP_DIR anyway).
std::string normalizedGlob(const std::string& glob) {
  std::string normalized = glob;
  std::replace(normalized.begin(), normalized.end(), '\\', '/');
  while (normalized.rfind("./", 0) == 0) normalized.erase(0, 2);
  while (normalized.rfind("/", 0) == 0) normalized.erase(0, 1);
  if (normalized.empty()) throw ProducerError("--exclude '" + glob + "': the pattern matches no path");
  return normalized;
}

// A file that this run writes: its identity when it exists already, and
// where its temporary files would lie.
struct OwnOutput {
  GuardedOutput output;
  bool earlier = false;    // an earlier output of its kind, which may be replaced
  std::string name;        // the file name alone
  bool exists = false;
  FileIdentity identity;
  bool directoryKnown = false;
  FileIdentity directory;  // the directory it is written in
};

OwnOutput ownOutput(const GuardedOutput& guarded, const std::string& executable) {
  OwnOutput output;
  const std::string& path = guarded.path;
  output.output = guarded;
  output.earlier = isEarlierOutput(path, guarded.kind, executable);
  fs::path host = hostPath(path);
  output.name = hostText(host.filename());
  output.exists = identifyPath(path, output.identity);
  fs::path parent = host.parent_path();
  output.directoryKnown = identifyPath(parent.empty() ? "." : hostText(parent), output.directory);
  return output;
}

// Why this run leaves `file` out, or "".
std::string ownOutputReason(const std::vector<OwnOutput>& outputs, const FolderEntry& file) {
  fs::path path = hostPath(file.hostPath);
  for (const OwnOutput& output : outputs) {
    if (output.exists && output.identity == file.identity) {
      if (!output.earlier) {
        throw ProducerError(output.output.option + " " + output.output.path + ": is the same file as " +
                            file.hostPath + " of the application folder; write the output elsewhere");
      }
      return "written by this run (" + output.name + "), not packed into it";
    }
    if (output.directoryKnown && isTemporaryOutputName(output.name, hostText(path.filename()))) {
      FileIdentity identity;
      if (identifyPath(hostText(path.parent_path()), identity) && identity == output.directory) {
        return "a temporary file of this run's output " + output.name + ", not packed";
      }
    }
  }
  return "";
}

// Opens the main program, which every later reader takes from its entry.
void openMainProgram(FolderContents& contents) {
  FolderEntry& main = contents.entries.front();
  main.opened = std::make_shared<const FileSource>(openWalkedFile(contents, main), main.hostPath);
  if (main.opened->size() != main.size) {
    throw ProducerError(main.hostPath + ": changed size while the folder was being packed");
  }
}

}  // namespace

PackInputs collectPackInputs(const PackInputOptions& options, std::ostream& warnings) {
  std::vector<std::string> globs;
  for (const std::string& glob : options.excludes) globs.push_back(normalizedGlob(glob));
  std::vector<bool> matched(globs.size(), false);
  auto excludedBy = [&](const std::string& relative) -> const std::string* {
    for (size_t i = 0; i < globs.size(); ++i) {
      if (globMatches(globs[i], relative)) {
        matched[i] = true;
        return &globs[i];
      }
    }
    return nullptr;
  };
  if (!options.mainPath.empty()) {
    if (const std::string* glob = excludedBy(normalizeMainPath(options.mainPath))) {
      throw ProducerError("--main " + options.mainPath + ": left out by --exclude '" + *glob + "'");
    }
  }
  std::vector<OwnOutput> outputs;
  for (const GuardedOutput& output : options.ownOutputs) {
    outputs.push_back(ownOutput(output, options.ownOutputs.front().path));
  }

  FolderWalkOptions walk;
  walk.mainPath = options.mainPath;
  if (!globs.empty()) walk.excluded = [&](const std::string& relative) { return excludedBy(relative) != nullptr; };
  walk.skipReason = [&](const FolderEntry& file) { return ownOutputReason(outputs, file); };
  PackInputs inputs;
  FolderContents& contents = inputs.contents;
  contents = walkApplicationFolder(options.folder, walk);
  openMainProgram(contents);

  std::vector<std::string> all = contents.warnings;
  for (size_t i = 0; i < globs.size(); ++i) {
    if (!matched[i]) {
      all.push_back("warning: --exclude '" + options.excludes[i] + "' matched nothing in " + options.folder +
                    " (patterns match paths relative to it, with '/' between directories, as bin/*.pdb)");
    }
  }
  std::vector<std::string> packed = packedExecutableWarnings(contents);
  all.insert(all.end(), packed.begin(), packed.end());
  for (const std::string& warning : all) warnings << printableText(warning) << '\n';
  warnings.flush();
  if (contents.entries.size() > kMaxReadBackEntries) {
    throw ProducerError(options.folder + ": " + std::to_string(contents.entries.size()) + " files, more than the " +
                        std::to_string(kMaxReadBackEntries) + " that list, verify and extract read back");
  }
  MainProgram& main = inputs.main;
  const FolderEntry& entry = contents.entries.front();
  main.file = entry.opened;
  main.image = checkMainProgram(contents, options.mainPath.empty());
  main.look = readMainProgramLook(main.image, *main.file, entry.hostPath);
  main.imports = readImportedDlls(main.image, *main.file);
  return inputs;
}
