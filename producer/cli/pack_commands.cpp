#include "producer/cli/pack_commands.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>

#include "producer/cli/dependency_file.h"
#include "producer/cli/dll_check.h"
#include "producer/cli/look_options.h"
#include "producer/cli/output_guard.h"
#include "producer/cli/pack_inputs.h"
#include "producer/cli/pack_request.h"
#include "producer/cli/packed_executable.h"
#include "producer/cli/signing.h"
#include "producer/host/errors.h"
#include "producer/host/host_path.h"
#include "producer/host/output_file.h"
#include "producer/host/printable_text.h"
#include "producer/host/progress_bar.h"
#include "producer/payload/main_program_image.h"
#include "producer/payload/payload_writer.h"
#include "producer/payload/splash_image.h"
#include "format/payload_format.h"
#include "format/splash_format.h"
#include "producer/pe/resource_tree.h"

namespace {

PackInputs walkWithWarnings(const PackRequest& request, const std::vector<GuardedOutput>& outputs) {
  PackInputOptions options;
  options.folder = request.folder;
  options.mainPath = request.mainPath;
  options.excludes = request.excludes;
  options.ownOutputs = outputs;
  return collectPackInputs(options, std::cerr);
}

// The payload writer's progress, shown on the command line's bar.
PackProgress progressOn(ProgressBar& bar) {
  return [&bar](uint64_t bytesDone, uint64_t) { bar.update(bytesDone); };
}

// Writes --depfile when given, before the output is renamed into place.
void writeDepfile(const PackRequest& request, const FolderContents& contents, const std::vector<std::string>& others) {
  if (!request.depfile.empty()) writeDependencyFile(request.depfile, request.output, contents, others, std::cerr);
}

// The output's time set after the rename, which changed its directory's:
// with the output inside APP_DIR, a directory in the dependency file would
// otherwise be newer than the output, and every build would pack again.
void finishDepfile(const PackRequest& request) {
  if (!request.depfile.empty()) touchHostFile(request.output);
}

// The images of --icon, read once, or none without it.
std::optional<IconGroup> iconImages(const LookOptions& look) {
  if (look.iconFile.empty()) return std::nullopt;
  return readIconFile(look.iconFile);
}

// A warning when the level asked for is lower than the one that the main
// program's own manifest asks for: Windows refuses to start such a child
// (ERROR_ELEVATION_REQUIRED) from a launcher that did not get it.
void warnOfLowerLevel(const MainProgramLook* main, const LookOptions& look, const std::string& label) {
  if (!main || !main->executionLevel || look.executionLevel.empty()) return;
  const std::vector<std::string>& levels = executionLevels();  // lowest first
  auto rank = [&](const std::string& level) { return std::find(levels.begin(), levels.end(), level) - levels.begin(); };
  if (rank(look.executionLevel) < rank(main->executionLevel->level)) {
    std::cerr << printableText("warning: --execution-level " + look.executionLevel + " is lower than the " +
                               main->executionLevel->level + " that " + label +
                               "'s manifest asks for; Windows will refuse to start it from the launcher")
              << '\n';
  }
}

// A warning when a cached executable asks to run elevated: an elevated
// start never runs the files of its cache directory, which unelevated
// programs of the user can change, and extracts afresh every time.
void warnOfElevatedCache(const MainProgramLook* main, const LookOptions& look, const std::string& label) {
  std::string level = look.executionLevel;
  std::string source = "--execution-level";
  if (level.empty() && main && main->executionLevel) {
    level = main->executionLevel->level;
    source = label + "'s manifest";
  }
  if (level != "requireAdministrator" && level != "highestAvailable") return;
  std::cerr << printableText("warning: --cache with " + level + " (" + source +
                             "): such a program extracts afresh on every elevated start, since it never runs "
                             "elevated from a cache directory that unelevated programs can change")
            << '\n';
}

void printSummary(const std::string& output, size_t files, uint64_t bytes, uint64_t resourceSize,
                  std::chrono::steady_clock::time_point started) {
  std::fprintf(stderr, "%s: %zu %s, %llu bytes packed into a %llu-byte payload in %.2f s\n",
               printableText(output).c_str(), files, files == 1 ? "file" : "files",
               static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(resourceSize),
               std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

// The executable's bytes go to `out`, through the signer when there is
// one: then they are written into its private folder first, signed there,
// and the signed bytes copied to `out`.
void writeExecutable(const PackedExecutablePlan& plan, Signer* signer, const std::string& label, PatchableSink& out,
                     const std::function<void(ByteSink&)>& writePayload, uint64_t& resourceSize) {
  if (!signer) {
    PackedExecutableWriter executable(plan, out);
    writePayload(executable);
    executable.finish();
    resourceSize = executable.resourceSize();
    return;
  }
  std::string unsignedPath = signer->newPath(".exe");
  {
    OutputFile unsignedFile(unsignedPath);
    PackedExecutableWriter executable(plan, unsignedFile);
    writePayload(executable);
    executable.finish();
    resourceSize = executable.resourceSize();
    unsignedFile.commit();
  }
  writeSignedExecutable(*signer, unsignedPath, label, out);
}

// A warning when the executable's name does not end in .exe (in any letter
// case): Explorer does not run such a file. Given once every refusal is
// past, just before the output is written.
void warnOfOutputWithoutExe(const std::string& output) {
  size_t slash = output.find_last_of("/\\");
  std::string name = slash == std::string::npos ? output : output.substr(slash + 1);
  std::string extension = name.size() >= 4 ? name.substr(name.size() - 4) : "";
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".exe") return;
  std::cerr << printableText("warning: -o " + output +
                             ": the name does not end in .exe, so Windows will not run it from Explorer "
                             "(name it " + name + ".exe)")
            << '\n';
}

// With --splash: the image checked and its record added beside the payload.
// A console launcher is refused: it shares its caller's console, and a window
// of its own over that is not what a console program's user expects.
void addSplashRecord(const PackRequest& request, const std::string& mainLabel, uint64_t declaredTotal,
                     ImageEdits& edits) {
  if (request.splashPath.empty()) return;
  if (edits.subsystem == kSubsystemConsole) {
    throw ProducerError("--splash " + request.splashPath + ": the launcher is a console program (" +
                        (request.look.subsystem ? std::string("--console") : mainLabel + " is one") +
                        "), and only a GUI launcher shows a splash window; give --windows to make it one, or "
                        "leave out --splash");
  }
  auto record = std::make_shared<std::vector<uint8_t>>(splashRecord(readSplashBitmap(request.splashPath),
                                                                    declaredTotal));
  auto look = edits.editResources;
  edits.editResources = [look, record](ResourceTree& tree) {
    if (look) look(tree);
    ResourceLeaf leaf;
    leaf.data = *record;
    setResource(tree, kPayloadResourceType, kSplashResourceId, std::move(leaf));
  };
}

}  // namespace

int runPack(const Arguments& arguments) {
  auto started = std::chrono::steady_clock::now();
  PackRequest request = readPackRequest(arguments);
  const LookOptions& look = request.look;
  StubImage stub = readStubImage(request.stubPath);
  refuseNonLauncherStub(stub);
  std::vector<GuardedOutput> outputs = folderOutputs(request, OutputKind::kExecutable);
  std::vector<GuardedInput> inputs = {{request.stubPath, "the stub"}};
  if (!look.iconFile.empty()) inputs.push_back({look.iconFile, "the --icon file"});
  if (!request.splashPath.empty()) inputs.push_back({request.splashPath, "the --splash file"});
  for (const GuardedInput& input : request.signingInputs) inputs.push_back(input);
  refuseOutputsOverInputs(outputs, request.folder, inputs);
  std::optional<Signer> signer;
  if (request.signing) signer.emplace(*request.signing);

  PackInputs packInputs = walkWithWarnings(request, outputs);
  FolderContents& contents = packInputs.contents;
  const MainProgramLook& main = packInputs.main.look;
  const FolderEntry& mainEntry = contents.entries.front();
  refuseOtherPackedProgram(outputs.front(), request.folder, mainEntry.name);
  printLookWarnings(main.warnings);
  warnOfLowerLevel(&main, look, mainEntry.hostPath);
  printDllWarnings(packInputs, std::cerr);
  if (request.cached) {
    for (const FolderEntry& entry : contents.entries) refuseCompletionRecordName(entry.name, entry.hostPath);
    warnOfElevatedCache(&main, look, mainEntry.hostPath);
  }
  std::optional<IconGroup> icon = iconImages(look);
  ImageEdits edits = lookEdits(&main, look, icon ? &*icon : nullptr, request.stubPath);
  addSplashRecord(request, mainEntry.hostPath, contents.totalBytes, edits);
  PackedExecutablePlan plan =
      planPackedExecutable({std::move(stub), edits, request.cached, mainEntry.name, request.childNamesItself});
  if (signer && request.signing->inner) signInnerFiles(contents, *signer);

  warnOfOutputWithoutExe(request.output);
  OutputFile file(request.output);
  ProgressBar progress(entryStreamSize(contents), !request.quiet);
  uint64_t resourceSize = 0;
  writeExecutable(plan, signer ? &*signer : nullptr, request.output, file, [&](ByteSink& executable) {
    writeFolderPayload(contents, request.settings, executable, progressOn(progress));
  }, resourceSize);
  std::vector<std::string> otherInputs = {request.stubPath};
  if (!look.iconFile.empty()) otherInputs.push_back(look.iconFile);
  if (!request.splashPath.empty()) otherInputs.push_back(request.splashPath);
  if (request.signing && !request.signing->pkcs12.empty()) otherInputs.push_back(request.signing->pkcs12);
  writeDepfile(request, contents, otherInputs);
  file.commit();
  finishDepfile(request);
  progress.finish();
  if (!request.quiet) {
    printSummary(request.output, contents.entries.size(), contents.totalBytes, resourceSize, started);
  }
  return kExitSuccess;
}

int runPayload(const Arguments& arguments) {
  PackRequest request = readPayloadRequest(arguments);
  std::vector<GuardedOutput> outputs = folderOutputs(request, OutputKind::kPayloadResource);
  refuseOutputsOverInputs(outputs, request.folder, {});
  PackInputs packInputs = walkWithWarnings(request, outputs);
  const FolderContents& contents = packInputs.contents;
  OutputFile file(request.output, false);
  ProgressBar progress(entryStreamSize(contents), !request.quiet);
  writeFolderPayload(contents, request.settings, file, progressOn(progress));
  writeDepfile(request, contents, {});
  file.commit();
  finishDepfile(request);
  progress.finish();
  return kExitSuccess;
}

int runAttach(const Arguments& arguments) {
  PackRequest request = readAttachRequest(arguments);
  const std::string& stubPath = request.stubPath;
  const std::string& resourcePath = request.resourcePath;
  const LookOptions& look = request.look;
  std::vector<GuardedInput> inputs = {{stubPath, "the stub"}, {resourcePath, "the resource"}};
  if (!look.iconFile.empty()) inputs.push_back({look.iconFile, "the --icon file"});
  for (const GuardedInput& input : request.signingInputs) inputs.push_back(input);
  refuseOutputsOverInputs({{request.output, OutputKind::kExecutable, "-o"}}, "", inputs);

  FileSource resource(resourcePath);
  // The look of the main program that the resource carries, when it is a
  // payload whose first entry is a PE image.
  PayloadMainProgram carried = readPayloadMainProgram(resource, resourcePath);
  printLookWarnings(carried.warnings);
  std::optional<MainProgramLook> main;
  if (carried.image) main = readMainProgramLook(*carried.image, carried.label);
  if (main) printLookWarnings(main->warnings);
  if (main) warnOfLowerLevel(&*main, look, carried.label);
  std::u16string mainName;
  if (request.cached) mainName = cachedPayloadMainName(resource, resourcePath);
  if (request.cached) warnOfElevatedCache(main ? &*main : nullptr, look, carried.label);
  StubImage stub = readStubImage(stubPath);
  std::optional<IconGroup> icon = iconImages(look);
  ImageEdits edits = lookEdits(main ? &*main : nullptr, look, icon ? &*icon : nullptr, stubPath);
  PackedExecutablePlan plan =
      planPackedExecutable({std::move(stub), edits, request.cached, mainName, request.childNamesItself});
  if (resource.size() > plan.image.maxResourceSize) {
    throw ProducerError(resourcePath + ": " + std::to_string(resource.size()) + " bytes, more than the " +
                        std::to_string(plan.image.maxResourceSize) + " that a resource of " + stubPath +
                        " can hold (resource sizes, image size and file offsets are 32-bit)");
  }
  std::optional<Signer> signer;
  if (request.signing) signer.emplace(*request.signing);
  warnOfOutputWithoutExe(request.output);
  OutputFile file(request.output);
  uint64_t resourceSize = 0;
  writeExecutable(plan, signer ? &*signer : nullptr, request.output, file, [&](ByteSink& executable) {
    std::vector<uint8_t> buffer(1 << 20);
    for (uint64_t offset = 0; offset < resource.size();) {
      size_t take = static_cast<size_t>(std::min<uint64_t>(buffer.size(), resource.size() - offset));
      resource.read(offset, buffer.data(), take);
      executable.write(buffer.data(), take);
      offset += take;
    }
  }, resourceSize);
  file.commit();
  return kExitSuccess;
}
