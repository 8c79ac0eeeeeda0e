#include "producer/cli/pack_request.h"

#include <cstdlib>

#include "producer/cli/look_options.h"
#include "producer/cli/stub_locate.h"
#include "producer/host/printable_text.h"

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

// What pack and payload share: the folder, its walk and the outputs.
PackRequest folderRequest(const Arguments& arguments) {
  PackRequest request;
  request.command = arguments.command;
  request.folder = arguments.positional[0];
  request.mainPath = arguments.value("--main");
  request.excludes = arguments.all("--exclude");
  request.output = arguments.value("--output");
  request.depfile = arguments.value("--depfile");
  request.quiet = arguments.flag("--quiet");
  return request;
}

// --argv0: whether the child gets its own path as its program name.
bool childNamesItself(const Arguments& arguments) {
  std::string who = arguments.value("--argv0");
  if (who.empty() || who == "launcher") return false;
  if (who == "child") return true;
  refuseUsage(arguments.command, "--argv0 " + printableText(who) + ": give 'launcher' or 'child'");
}

}  // namespace

PackRequest readPackRequest(const Arguments& arguments) {
  PackRequest request = folderRequest(arguments);
  request.settings = frameSettings(arguments);
  request.look = parseLookOptions(arguments);
  request.stubPath = arguments.values.count("--stub") ? arguments.value("--stub") : locateStub();
  request.cached = arguments.flag("--cache");
  request.childNamesItself = childNamesItself(arguments);
  request.splashPath = arguments.value("--splash");
  request.signingInputs = signingInputs(arguments);
  request.signing = readSigningOptions(arguments);
  return request;
}

PackRequest readPayloadRequest(const Arguments& arguments) {
  refuseSigningOptions(arguments);
  if (arguments.flag("--cache")) {
    refuseUsage(arguments.command, "--cache: a payload is the same in both modes; write it without --cache and "
                                   "give --cache to 'kestav-onefile attach STUB RESOURCE.bin -o OUT.exe --cache' "
                                   "(or pack the folder with 'kestav-onefile pack --cache')");
  }
  PackRequest request = folderRequest(arguments);
  request.settings = frameSettings(arguments);
  return request;
}

PackRequest readAttachRequest(const Arguments& arguments) {
  PackRequest request;
  request.command = arguments.command;
  request.stubPath = arguments.positional[0];
  request.resourcePath = arguments.positional[1];
  request.output = arguments.value("--output");
  request.look = parseLookOptions(arguments);
  request.cached = arguments.flag("--cache");
  request.childNamesItself = childNamesItself(arguments);
  request.signingInputs = signingInputs(arguments);
  request.signing = readSigningOptions(arguments);
  return request;
}

std::vector<GuardedOutput> folderOutputs(const PackRequest& request, OutputKind kind) {
  std::vector<GuardedOutput> outputs = {{request.output, kind, "-o"}};
  if (!request.depfile.empty()) outputs.push_back({request.depfile, OutputKind::kDependencyFile, "--depfile"});
  return outputs;
}
