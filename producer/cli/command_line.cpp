#include "producer/cli/command_line.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "producer/host/errors.h"
#include "producer/payload/folder_walk.h"
#include "producer/cli/dependency_file.h"
#include "producer/cli/help_text.h"
#include "producer/cli/look_options.h"
#include "producer/cli/pack_inputs.h"
#include "producer/cli/read_back_commands.h"
#include "producer/host/host_path.h"
#include "producer/host/output_file.h"
#include "producer/host/printable_text.h"
#include "producer/payload/main_program_image.h"
#include "producer/payload/payload_writer.h"
#include "producer/pe/resource_writer.h"
#include "producer/host/progress_bar.h"
#include "producer/cli/stub_locate.h"
#include "producer/cli/cache_pack.h"

namespace {

// The arguments of one command: positional ones and options with values.
struct Arguments {
  std::string command;
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  std::map<std::string, std::vector<std::string>> repeated;  // options that may be given again
  std::map<std::string, bool> flags;
  bool help = false;
};

// Valued options that may be given more than once, besides the look's.
const std::set<std::string> kRepeatable = {"--exclude"};

[[noreturn]] void usage(const std::string& command, const std::string& problem) {
  throw ProducerError(command + ": " + problem + " (see 'kestav-onefile " + command +
                      " --help')");
}

// Parses argv[2...] for `command`. `valued` lists the options that take a
// value (with aliases mapped to their long names), `flags` those that don't.
Arguments parseArguments(const std::string& command, int argc, char** argv,
                         const std::map<std::string, std::string>& valued,
                         const std::vector<std::string>& flags, size_t positionalCount) {
  Arguments arguments;
  arguments.command = command;
  bool optionsEnded = false;
  for (int i = 2; i < argc; ++i) {
    std::string argument = argv[i];
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
      arguments.help = true;
    } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      std::string name = argument, value;
      size_t equals = argument.find('=');
      bool inlineValue = argument.rfind("--", 0) == 0 && equals != std::string::npos;
      if (inlineValue) {
        name = argument.substr(0, equals);
        value = argument.substr(equals + 1);
      }
      auto option = valued.find(name);
      if (option != valued.end()) {
        if (!inlineValue) {
          if (i + 1 >= argc) usage(command, "option " + name + " needs a value");
          value = argv[++i];
        }
        bool repeatable = kRepeatable.count(option->second) ||
                          std::find(kLookRepeatedOptions.begin(), kLookRepeatedOptions.end(), option->second) !=
                              kLookRepeatedOptions.end();
        if (repeatable) arguments.repeated[option->second].push_back(value);
        else if (arguments.values.count(option->second)) usage(command, "option " + option->second + " given twice");
        else arguments.values[option->second] = value;
      } else if (!inlineValue && std::find(flags.begin(), flags.end(), name) != flags.end()) {
        arguments.flags[name] = true;
      } else {
        usage(command, "unknown option '" + argument + "'");
      }
    } else {
      arguments.positional.push_back(argument);
    }
  }
  if (!arguments.help && arguments.positional.size() != positionalCount) {
    usage(command, "expects " + std::to_string(positionalCount) +
                       (positionalCount == 1 ? " argument" : " arguments") + ", got " +
                       std::to_string(arguments.positional.size()));
  }
  return arguments;
}

std::string required(const Arguments& arguments, const std::string& option) {
  auto it = arguments.values.find(option);
  if (it == arguments.values.end() || it->second.empty()) usage(arguments.command, "option " + option + " is required");
  return it->second;
}

int integerOption(const Arguments& arguments, const std::string& option, int fallback, int minimum, int maximum) {
  auto it = arguments.values.find(option);
  if (it == arguments.values.end()) return fallback;
  char* end = nullptr;
  long value = std::strtol(it->second.c_str(), &end, 10);
  if (it->second.empty() || *end != '\0' || value < minimum || value > maximum) {
    usage(arguments.command, option + " takes a whole number from " + std::to_string(minimum) + " to " +
                                 std::to_string(maximum) + ", not '" + it->second + "'");
  }
  return static_cast<int>(value);
}

FrameSettings frameSettings(const Arguments& arguments) {
  FrameSettings settings;
  if (arguments.flags.count("--fast")) {
    if (arguments.values.count("--level")) usage(arguments.command, "--fast and --level exclude each other");
    settings.level = 1;
  }
  settings.level = integerOption(arguments, "--level", settings.level, -131072, 22);
  if (settings.level == 0) usage(arguments.command, "--level 0 is not a level; levels run from 1 to 22, or below 0");
  settings.threads = integerOption(arguments, "--threads", 0, 0, 256);
  settings.checksum = arguments.flags.count("--no-checksum") == 0;
  return settings;
}

// Reads and checks the stub, and plans the output image with `edits`.
ResourceImagePlan loadStub(const std::string& path, const ImageEdits& edits) {
  ResourceImagePlan plan = planResourceImage(readWholeFile(path), path, kPayloadResourceType, kPayloadResourceId, edits);
  std::string problem = stubImageProblem(plan.image);
  if (!problem.empty()) throw ProducerError(path + ": not usable as the launcher stub: " + problem);
  return plan;
}

FolderContents walkWithWarnings(const Arguments& arguments) {
  PackInputOptions options;
  options.folder = arguments.positional[0];
  auto main = arguments.values.find("--main");
  if (main != arguments.values.end()) options.mainPath = main->second;
  if (arguments.repeated.count("--exclude")) options.excludes = arguments.repeated.at("--exclude");
  options.ownOutputs.push_back(arguments.values.at("--output"));
  if (arguments.values.count("--depfile")) options.ownOutputs.push_back(arguments.values.at("--depfile"));
  return collectPackInputs(options, std::cerr);
}

// The payload writer's progress, shown on the command line's bar.
PackProgress progressOn(ProgressBar& bar) {
  return [&bar](uint64_t bytesDone, uint64_t) { bar.update(bytesDone); };
}

const std::map<std::string, std::string> kPackOptions = {
    {"-o", "--output"}, {"--output", "--output"}, {"--main", "--main"}, {"--stub", "--stub"},
    {"--level", "--level"}, {"--threads", "--threads"}, {"--exclude", "--exclude"},
    {"--depfile", "--depfile"}};
const std::vector<std::string> kPackFlags = {"--quiet", "--fast", "--no-checksum", "--cache"};

// The value of an option, or "".
std::string optionValue(const Arguments& arguments, const std::string& option) {
  auto it = arguments.values.find(option);
  return it == arguments.values.end() ? "" : it->second;
}

// Writes --depfile when given, before the output is renamed into place.
void writeDepfile(const Arguments& arguments, const FolderContents& contents, const std::vector<std::string>& others) {
  std::string depfile = optionValue(arguments, "--depfile");
  if (!depfile.empty()) writeDependencyFile(depfile, arguments.values.at("--output"), contents, others, std::cerr);
}

// The output's time set after the rename, which changed its directory's:
// with the output inside APP_DIR, a directory in the dependency file would
// otherwise be newer than the output, and every build would pack again.
void finishDepfile(const Arguments& arguments) {
  if (!optionValue(arguments, "--depfile").empty()) touchHostFile(arguments.values.at("--output"));
}

// The options of a command plus those that choose the output's look.
std::map<std::string, std::string> withLookOptions(std::map<std::string, std::string> options) {
  for (const auto& list : {kLookValueOptions, kLookRepeatedOptions}) {
    for (const std::string& name : list) options[name] = name;
  }
  return options;
}
std::vector<std::string> withLookFlags(std::vector<std::string> flags) {
  flags.insert(flags.end(), kLookFlags.begin(), kLookFlags.end());
  return flags;
}

LookOptions lookOptionsOf(const Arguments& arguments) {
  return parseLookOptions(arguments.command, arguments.values, arguments.repeated, arguments.flags);
}

int runPack(const Arguments& arguments) {
  auto started = std::chrono::steady_clock::now();
  std::string output = required(arguments, "--output");
  FrameSettings settings = frameSettings(arguments);
  LookOptions look = lookOptionsOf(arguments);
  auto stubOption = arguments.values.find("--stub");
  std::string stub = stubOption != arguments.values.end() ? stubOption->second : locateStub();
  FolderContents contents = walkWithWarnings(arguments);
  const FolderEntry& mainEntry = contents.entries.front();
  MainProgramLook main = readMainProgramLook(FileSource(openWalkedFile(contents, mainEntry), mainEntry.hostPath),
                                             mainEntry.hostPath);
  printLookWarnings(main.warnings);
  ImageEdits edits = lookEdits(&main, look, stub);
  ResourceImagePlan plan = loadStub(stub, edits);

  bool quiet = arguments.flags.count("--quiet") > 0;
  OutputFile file(output);
  // The cached mode writes its own image, with the mode record, once the
  // payload is made; the plain image then stays unwritten.
  std::optional<ResourceImageWriter> image;
  if (!arguments.flags.count("--cache")) image.emplace(plan, file);
  ProgressBar progress(contents.totalBytes, !quiet);
  uint64_t resourceSize = 0;
  if (arguments.flags.count("--cache")) {
    resourceSize = writeCachedExecutable(plan, edits, contents, settings, file, progressOn(progress));
  } else {
    writeFolderPayload(contents, settings, *image, progressOn(progress));
    image->finish();
    resourceSize = image->resourceSize();
  }
  std::vector<std::string> otherInputs = {stub};
  if (!optionValue(arguments, "--icon").empty()) otherInputs.push_back(optionValue(arguments, "--icon"));
  writeDepfile(arguments, contents, otherInputs);
  file.commit();
  finishDepfile(arguments);
  progress.finish();
  if (!quiet) {
    std::fprintf(stderr, "%s: %zu files, %llu bytes packed into a %llu-byte payload in %.2f s\n",
                 printableText(output).c_str(), contents.entries.size(),
                 static_cast<unsigned long long>(contents.totalBytes),
                 static_cast<unsigned long long>(resourceSize),
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  return kExitSuccess;
}

int runPayload(const Arguments& arguments) {
  std::string output = required(arguments, "--output");
  FrameSettings settings = frameSettings(arguments);
  FolderContents contents = walkWithWarnings(arguments);
  OutputFile file(output, false);
  ProgressBar progress(contents.totalBytes, !arguments.flags.count("--quiet"));
  writeFolderPayload(contents, settings, file, progressOn(progress));
  writeDepfile(arguments, contents, {});
  file.commit();
  finishDepfile(arguments);
  progress.finish();
  return kExitSuccess;
}

int runAttach(const Arguments& arguments) {
  std::string output = required(arguments, "--output");
  LookOptions look = lookOptionsOf(arguments);
  FileSource resource(arguments.positional[1]);
  // The look of the main program that the resource carries, when it is a
  // payload whose first entry is a PE image.
  PayloadMainProgram carried = readPayloadMainProgram(resource, arguments.positional[1]);
  printLookWarnings(carried.warnings);
  std::optional<MainProgramLook> main;
  if (carried.image) main = readMainProgramLook(*carried.image, carried.label);
  if (main) printLookWarnings(main->warnings);
  ResourceImagePlan plan = loadStub(arguments.positional[0], lookEdits(main ? &*main : nullptr, look,
                                                                       arguments.positional[0]));
  refuseCachedStub(plan, arguments.positional[0]);
  if (resource.size() > plan.maxResourceSize) {
    throw ProducerError(arguments.positional[1] + ": " + std::to_string(resource.size()) +
                        " bytes, more than the " + std::to_string(plan.maxResourceSize) +
                        " that a resource of " + arguments.positional[0] +
                        " can hold (resource sizes, image size and file offsets are 32-bit)");
  }
  OutputFile file(output);
  ResourceImageWriter image(plan, file);
  std::vector<uint8_t> buffer(1 << 20);
  for (uint64_t offset = 0; offset < resource.size();) {
    size_t take = static_cast<size_t>(std::min<uint64_t>(buffer.size(), resource.size() - offset));
    resource.read(offset, buffer.data(), take);
    image.write(buffer.data(), take);
    offset += take;
  }
  image.finish();
  file.commit();
  return kExitSuccess;
}

int dispatch(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(helpText(""), stderr);
    return kExitBadInput;
  }
  std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    const char* text = helpText(argc > 2 && command == "help" ? argv[2] : "");
    if (!text) throw ProducerError(std::string("no command '") + argv[2] + "'");
    std::fputs(text, stdout);
    return kExitSuccess;
  }
  if (command == "--version" || command == "-V") {
    std::printf("kestav-onefile %s\n", KESTAV_VERSION);
    return kExitSuccess;
  }
  Arguments arguments;
  const std::map<std::string, std::string> outputOnly = {{"-o", "--output"}, {"--output", "--output"}};
  if (command == "pack") {
    arguments = parseArguments(command, argc, argv, withLookOptions(kPackOptions), withLookFlags(kPackFlags), 1);
  } else if (command == "payload") {
    std::map<std::string, std::string> options = kPackOptions;
    options.erase("--stub");
    arguments = parseArguments(command, argc, argv, options, kPackFlags, 1);
  } else if (command == "attach") {
    arguments = parseArguments(command, argc, argv, withLookOptions(outputOnly), withLookFlags({}), 2);
  } else if (command == "list" || command == "verify") {
    arguments = parseArguments(command, argc, argv, {}, {}, 1);
  } else if (command == "extract") {
    arguments = parseArguments(command, argc, argv, {{"-C", "-C"}, {"--directory", "-C"}}, {}, 1);
  } else {
    throw ProducerError("unknown command '" + command + "' (see 'kestav-onefile --help')");
  }
  if (arguments.help) {
    std::fputs(helpText(command.c_str()), stdout);
    return kExitSuccess;
  }
  if (command == "pack") return runPack(arguments);
  if (command == "payload") return runPayload(arguments);
  if (command == "attach") return runAttach(arguments);
  if (command == "list") return listPayload(arguments.positional[0], std::cout);
  if (command == "verify") return verifyPayload(arguments.positional[0], std::cout, std::cerr);
  return extractPayload(arguments.positional[0], required(arguments, "-C"), std::cout);
}

}  // namespace

int runCommandLine(int argc, char** argv) {
  try {
    int status = dispatch(argc, argv);
    std::cout.flush();
    return status;
  } catch (const ProducerError& error) {
    std::cout.flush();
    std::fprintf(stderr, "kestav-onefile: %s\n", printableText(error.what()).c_str());
    return error.status();
  } catch (const std::exception& error) {
    std::cout.flush();
    std::fprintf(stderr, "kestav-onefile: internal error: %s\n", printableText(error.what()).c_str());
    return kExitBadInput;
  }
}
