// What the output executable takes from the application it carries, so that
// it is the application to the system and the user: the subsystem of the
// main program (a console program gets a console launcher), its icon, its
// version information and its requested execution level, each overridable
// from the command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "producer/host/byte_io.h"
#include "producer/pe/icon_group.h"
#include "producer/pe/manifest_level.h"
#include "producer/pe/resource_writer.h"
#include "producer/pe/version_info.h"

// What the main program has of these. Everything is read through direct
// resource lookups and checked; a part that is damaged is left out with a
// warning.
struct MainProgramLook {
  bool isImage = false;     // a PE image the packer could read
  uint16_t subsystem = 0;
  std::optional<IconGroup> icon;
  std::optional<std::vector<uint8_t>> version;  // RT_VERSION 1 as it is, checked to parse
  std::optional<ExecutionLevel> executionLevel;
  std::vector<std::string> warnings;
};

// Reads the main program in `source`; `label` names it in warnings. Never
// throws for what the file holds: a file that is no PE image gives
// isImage false.
MainProgramLook readMainProgramLook(const ByteSource& source, const std::string& label);
// The same for a main program whose headers are read already.
MainProgramLook readMainProgramLook(const PeImage& image, const ByteSource& source, const std::string& label);

// The images of the .ico file `path`, read once. Throws ProducerError for
// one that cannot be used.
IconGroup readIconFile(const std::string& path);

// The command line's choices; empty ones follow the main program.
struct LookOptions {
  uint16_t subsystem = 0;    // --console (3) or --windows (2)
  std::string iconFile;      // --icon FILE.ico
  std::vector<std::pair<std::string, std::u16string>> versionStrings;  // --version-info KEY=VALUE
  std::string executionLevel;  // --execution-level LEVEL
};

// "" when `key` may be given to --version-info, else the reason.
std::string versionKeyProblem(const std::string& key);
// "" when `level` may be given to --execution-level, else the reason.
std::string executionLevelProblem(const std::string& level);

// The edits that give the output the look chosen by `options` over that of
// `main` (nullptr: no main program in hand; the stub's subsystem and
// resources stay where no option says otherwise):
// - subsystem: the option's, else console for a console main program and
//   GUI for any other;
// - icon: `iconFile` (the images of options.iconFile, readIconFile()), else
//   the main program's icon group, else none (with `main`) or the stub's
//   (without);
// - version information: with --version-info, the main program's (or a new
//   one) with the strings set; else the main program's as it is; else none
//   (with `main`) or the stub's (without);
// - manifest: the stub's, with the option's or the main program's level and
//   the main program's uiAccess.
ImageEdits lookEdits(const MainProgramLook* main, const LookOptions& options, const IconGroup* iconFile,
                     const std::string& stubLabel);
