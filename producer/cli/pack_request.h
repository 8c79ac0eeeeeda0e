// What pack, payload and attach were asked to do, read from their
// arguments once: every later step takes its part of the request instead
// of looking into the arguments again.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "producer/cli/command_table.h"
#include "producer/cli/output_guard.h"
#include "producer/cli/signing.h"
#include "producer/payload/frame_writer.h"
#include "producer/pe/application_look.h"

struct PackRequest {
  std::string command;
  std::string folder;        // APP_DIR (pack, payload)
  std::string mainPath;      // --main, "" for the default choice
  std::vector<std::string> excludes;  // --exclude GLOB
  std::string stubPath;      // --stub or the installed stub (pack), STUB (attach)
  std::string resourcePath;  // RESOURCE.bin (attach)
  std::string output;        // -o
  std::string depfile;       // --depfile, "" when not given
  FrameSettings settings;
  LookOptions look;
  bool cached = false;       // --cache
  bool childNamesItself = false;  // --argv0 child: the child's own path as its program name
  std::string splashPath;    // --splash, "" when not given (pack)
  bool quiet = false;        // --quiet
  std::optional<SigningOptions> signing;    // nullopt: not signed
  std::vector<GuardedInput> signingInputs;  // the files that signing reads
};

// Each reads its command's arguments and throws ProducerError (usage,
// status 2, for a value that is not allowed) before any input is opened.
PackRequest readPackRequest(const Arguments& arguments);
PackRequest readPayloadRequest(const Arguments& arguments);
PackRequest readAttachRequest(const Arguments& arguments);

// The files that a pack or payload run writes, the output first.
std::vector<GuardedOutput> folderOutputs(const PackRequest& request, OutputKind kind);
