#include "producer/cli/pack_commands.h"

#include <algorithm>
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
#include "producer/cli/packed_executable.h"
#include "producer/cli/signing.h"
#include "producer/cli/stub_locate.h"
#include "producer/host/errors.h"
#include "producer/host/host_path.h"
#include "producer/host/output_file.h"
#include "producer/host/printable_text.h"
#include "producer/host/progress_bar.h"
#include "producer/payload/main_program_image.h"
#include "producer/payload/payload_writer.h"

namespace {

int integerOption(const Arguments& arguments, const std::string& option, int fallback, int minimum, int maximum) {
  if (!arguments.values.count(option)) return fallback;
  std::string text = arguments.value(option);
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || value < minimum || value > maximum) {
    refuseUsage(arguments.command, option + " takes a whole number from " + std::to_string(minimum) + " to " +
                                       std::to_string(maximum) + ", not '" + text + "'");
  }
  return static_cast<int>(value);
}

FrameSettings frameSettings(const Arguments& arguments) {
  FrameSettings settings;
  if (arguments.flag("--fast")) {
    if (arguments.values.count("--level")) refuseUsage(arguments.command, "--fast and --level exclude each other");
    settings.level = 1;
  }
  settings.level = integerOption(arguments, "--level", settings.level, -131072, 22);
  if (settings.level == 0) {
    refuseUsage(arguments.command, "--level 0 is not a level; levels run from 1 to 22, or below 0");
  }
  settings.threads = integerOption(arguments, "--threads", 0, 0, 256);
  settings.checksum = !arguments.flag("--no-checksum");
  return settings;
}

// The files that a pack or payload run writes, the output first.
std::vector<GuardedOutput> folderOutputs(const Arguments& arguments, OutputKind kind) {
  std::vector<GuardedOutput> outputs = {{arguments.value("--output"), kind, "-o"}};
  if (!arguments.value("--depfile").empty()) {
    outputs.push_back({arguments.value("--depfile"), OutputKind::kDependencyFile, "--depfile"});
  }
  return outputs;
}

FolderContents walkWithWarnings(const Arguments& arguments, const std::vector<GuardedOutput>& outputs) {
  PackInputOptions options;
  options.folder = arguments.positional[0];
  options.mainPath = arguments.value("--main");
  options.excludes = arguments.all("--exclude");
  options.ownOutputs = outputs;
  return collectPackInputs(options, std::cerr);
}

// The payload writer's progress, shown on the command line's bar.
PackProgress progressOn(ProgressBar& bar) {
  return [&bar](uint64_t bytesDone, uint64_t) { bar.update(bytesDone); };
}

// Writes --depfile when given, before the output is renamed into place.
void writeDepfile(const Arguments& arguments, const FolderContents& contents, const std::vector<std::string>& others) {
  std::string depfile = arguments.value("--depfile");
  if (!depfile.empty()) writeDependencyFile(depfile, arguments.value("--output"), contents, others, std::cerr);
}

// The output's time set after the rename, which changed its directory's:
// with the output inside APP_DIR, a directory in the dependency file would
// otherwise be newer than the output, and every build would pack again.
void finishDepfile(const Arguments& arguments) {
  if (!arguments.value("--depfile").empty()) touchHostFile(arguments.value("--output"));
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

// --argv0: whether the child gets its own path as its program name.
bool childNamesItself(const Arguments& arguments) {
  std::string who = arguments.value("--argv0");
  if (who.empty() || who == "launcher") return false;
  if (who == "child") return true;
  refuseUsage(arguments.command, "--argv0 " + printableText(who) + ": give 'launcher' or 'child'");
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

}  // namespace

int runPack(const Arguments& arguments) {
  auto started = std::chrono::steady_clock::now();
  std::string output = arguments.value("--output");
  FrameSettings settings = frameSettings(arguments);
  LookOptions look = parseLookOptions(arguments);
  std::string stub = arguments.values.count("--stub") ? arguments.value("--stub") : locateStub();
  refuseNonLauncherStub(stub);
  std::vector<GuardedOutput> outputs = folderOutputs(arguments, OutputKind::kExecutable);
  std::vector<GuardedInput> inputs = {{stub, "the stub"}};
  if (!look.iconFile.empty()) inputs.push_back({look.iconFile, "the --icon file"});
  for (const GuardedInput& input : signingInputs(arguments)) inputs.push_back(input);
  refuseOutputsOverInputs(outputs, arguments.positional[0], inputs);
  std::optional<SigningOptions> signing = readSigningOptions(arguments);
  std::optional<Signer> signer;
  if (signing) signer.emplace(*signing);

  FolderContents contents = walkWithWarnings(arguments, outputs);
  const FolderEntry& mainEntry = contents.entries.front();
  refuseOtherPackedProgram(outputs.front(), arguments.positional[0], mainEntry.name);
  MainProgramLook main = readMainProgramLook(FileSource(openWalkedFile(contents, mainEntry), mainEntry.hostPath),
                                             mainEntry.hostPath);
  printLookWarnings(main.warnings);
  warnOfLowerLevel(&main, look, mainEntry.hostPath);
  printDllWarnings(contents, std::cerr);
  bool cached = arguments.flag("--cache");
  if (cached) {
    for (const FolderEntry& entry : contents.entries) refuseCompletionRecordName(entry.name, entry.hostPath);
    warnOfElevatedCache(&main, look, mainEntry.hostPath);
  }
  PackedExecutablePlan plan = planPackedExecutable(
      {stub, lookEdits(&main, look, stub), cached, mainEntry.name, childNamesItself(arguments)});
  if (signer && signing->inner) signInnerFiles(contents, *signer);

  bool quiet = arguments.flag("--quiet");
  OutputFile file(output);
  ProgressBar progress(entryStreamSize(contents), !quiet);
  uint64_t resourceSize = 0;
  writeExecutable(plan, signer ? &*signer : nullptr, output, file, [&](ByteSink& executable) {
    writeFolderPayload(contents, settings, executable, progressOn(progress));
  }, resourceSize);
  std::vector<std::string> otherInputs = {stub};
  if (!look.iconFile.empty()) otherInputs.push_back(look.iconFile);
  if (signing && !signing->pkcs12.empty()) otherInputs.push_back(signing->pkcs12);
  writeDepfile(arguments, contents, otherInputs);
  file.commit();
  finishDepfile(arguments);
  progress.finish();
  if (!quiet) printSummary(output, contents.entries.size(), contents.totalBytes, resourceSize, started);
  return kExitSuccess;
}

int runPayload(const Arguments& arguments) {
  refuseSigningOptions(arguments);
  if (arguments.flag("--cache")) {
    refuseUsage(arguments.command, "--cache: a payload is the same in both modes; write it without --cache and "
                                   "give --cache to 'kestav-onefile attach STUB RESOURCE.bin -o OUT.exe --cache' "
                                   "(or pack the folder with 'kestav-onefile pack --cache')");
  }
  std::string output = arguments.value("--output");
  FrameSettings settings = frameSettings(arguments);
  std::vector<GuardedOutput> outputs = folderOutputs(arguments, OutputKind::kPayloadResource);
  refuseOutputsOverInputs(outputs, arguments.positional[0], {});
  FolderContents contents = walkWithWarnings(arguments, outputs);
  OutputFile file(output, false);
  ProgressBar progress(entryStreamSize(contents), !arguments.flag("--quiet"));
  writeFolderPayload(contents, settings, file, progressOn(progress));
  writeDepfile(arguments, contents, {});
  file.commit();
  finishDepfile(arguments);
  progress.finish();
  return kExitSuccess;
}

int runAttach(const Arguments& arguments) {
  const std::string& stub = arguments.positional[0];
  const std::string& resourcePath = arguments.positional[1];
  std::string output = arguments.value("--output");
  LookOptions look = parseLookOptions(arguments);
  std::vector<GuardedInput> inputs = {{stub, "the stub"}, {resourcePath, "the resource"}};
  if (!look.iconFile.empty()) inputs.push_back({look.iconFile, "the --icon file"});
  for (const GuardedInput& input : signingInputs(arguments)) inputs.push_back(input);
  refuseOutputsOverInputs({{output, OutputKind::kExecutable, "-o"}}, "", inputs);
  std::optional<SigningOptions> signing = readSigningOptions(arguments);

  FileSource resource(resourcePath);
  // The look of the main program that the resource carries, when it is a
  // payload whose first entry is a PE image.
  PayloadMainProgram carried = readPayloadMainProgram(resource, resourcePath);
  printLookWarnings(carried.warnings);
  std::optional<MainProgramLook> main;
  if (carried.image) main = readMainProgramLook(*carried.image, carried.label);
  if (main) printLookWarnings(main->warnings);
  if (main) warnOfLowerLevel(&*main, look, carried.label);
  bool cached = arguments.flag("--cache");
  std::u16string mainName;
  if (cached) mainName = cachedPayloadMainName(resource, resourcePath);
  if (cached) warnOfElevatedCache(main ? &*main : nullptr, look, carried.label);
  PackedExecutablePlan plan =
      planPackedExecutable({stub, lookEdits(main ? &*main : nullptr, look, stub), cached, mainName,
                            childNamesItself(arguments)});
  if (resource.size() > plan.image.maxResourceSize) {
    throw ProducerError(resourcePath + ": " + std::to_string(resource.size()) + " bytes, more than the " +
                        std::to_string(plan.image.maxResourceSize) + " that a resource of " + stub +
                        " can hold (resource sizes, image size and file offsets are 32-bit)");
  }
  std::optional<Signer> signer;
  if (signing) signer.emplace(*signing);
  OutputFile file(output);
  uint64_t resourceSize = 0;
  writeExecutable(plan, signer ? &*signer : nullptr, output, file, [&](ByteSink& executable) {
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
