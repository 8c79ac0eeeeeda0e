// The command table: every command of kestav-onefile with its arguments,
// its options and their help, and the function that runs it. Parsing and
// help both come from these rows (cli/command_table.h).
#include "producer/cli/command_line.h"

#include <cstdio>
#include <iostream>

#include "producer/cli/command_table.h"
#include "producer/cli/look_options.h"
#include "producer/cli/pack_commands.h"
#include "producer/cli/read_back_commands.h"
#include "producer/cli/signing.h"
#include "producer/host/errors.h"
#include "producer/host/printable_text.h"

namespace {

// The options of pack and payload that choose what is packed and how.
std::vector<OptionRow> folderOptionRows(const char* outputValue, const char* outputHelp, const char* otherInputs) {
  return {
      {"--output", "-o", outputValue, false, true, outputHelp},
      {"--main", "", "REL", false, false,
       "the main program, relative to APP_DIR ('/' or '\\' separators); default: the only .exe at the top of "
       "APP_DIR (several or none is an error that lists them). It must be a Windows program that the launcher "
       "can start: a PE executable image (not a DLL) for x64 or 32-bit x86, for the GUI or console subsystem; "
       "ARM64 programs are refused (the launcher is an x64 program)"},
      {"--exclude", "", "GLOB", true, false,
       "leave out the files whose path inside APP_DIR ('/' separators, as bin/x.pdb), or the path of a "
       "directory above them, GLOB matches whole. '*' matches any run of characters but '/', '?' one character "
       "but '/', '**/' zero or more whole directories ('**/*.pdb': x.pdb and a/b/x.pdb), '**' elsewhere any "
       "run including '/'; any other character stands for itself, letter case counts, '\\' is read as '/' "
       "and a leading './' or '/' is ignored. Left-out files are not name-checked. A GLOB that matches "
       "nothing is packed with a warning"},
      {"--depfile", "", "FILE", false, false,
       std::string("also write FILE, a Make-style dependency file: one rule 'OUT: INPUT' for every packed file, ") +
           otherInputs + "the packer itself and every directory walked (so that an added file counts), then an "
           "empty rule 'INPUT:' for each, so that a removed input repacks instead of stopping Make (as gcc -MP "
           "writes); paths escaped so that GNU Make and Ninja read back the same path ('\\ ', '\\#', '$$', "
           "'\\:', and '\\%' in a target); OUT's time is set after it is in place"},
      {"--level", "", "N", false, false,
       "zstd level, 1 to 22 (negative: faster still); default 19, with a 2^27-byte window and long-distance "
       "matching. Higher levels give a smaller payload for more time; the launcher's start-up costs about the "
       "same at every level"},
      {"--fast", "", "", false, false, "level 1, for quick development builds"},
      {"--threads", "", "N", false, false,
       "compression worker threads; default (or 0): one per processor. The work is split into jobs of 8 MiB "
       "whatever N is, so N changes only the time (and memory, about 100 MiB per thread at level 19), never "
       "the bytes written"},
      {"--no-checksum", "", "", false, false,
       "leave out the frame's content checksum (4 bytes); by default the frame carries one, and the launcher, "
       "list, verify and extract refuse a payload whose content does not match it. Without it, damage that "
       "still decodes goes unnoticed"},
      {"--quiet", "", "", false, false, "no progress bar and no summary"},
  };
}

std::vector<OptionRow> packOptionRows() {
  std::vector<OptionRow> rows = folderOptionRows("OUT.exe", "the executable to write", "the stub, the --icon file, ");
  rows.insert(rows.begin() + 2, {"--stub", "", "STUB.exe", false, false,
                                 "the launcher stub: a kestav-launcher.exe built or installed with this packer "
                                 "(a PE32+ GUI or console executable that holds the launcher's message \"Error, "
                                 "couldn't find attached data header.\"); default: the one installed with this "
                                 "tool (../share/kestav-onefile/kestav-launcher.exe), or the build tree's "
                                 "(../windows/bin/kestav-launcher.exe)"});
  rows.push_back({"--cache", "", "", false, false,
                  "cached mode: the executable extracts once into %LOCALAPPDATA%\\kestav-onefile\\<main>-<digest> "
                  "and later starts run from there at once (see list)"});
  rows.push_back({"--argv0", "", "WHO", false, false,
       "the program-name token of the child's command line: 'launcher' (default) passes the launcher's command "
       "line unchanged, so the child's argv[0] names the packed executable; 'child' replaces that token by the "
       "child's own full path in its extraction or cache directory, in double quotes, and keeps the rest of the "
       "command line as it is, for programs that find their files beside argv[0]. KESTAV_ONEFILE_BINARY names "
       "the packed executable either way. A stub older than this setting refuses such an executable"});
  rows.push_back({"--splash", "", "FILE.bmp", false, false,
                  "a GUI launcher's window while a first start installs: FILE.bmp (24 or 32 bits per pixel, "
                  "uncompressed, sides up to 2048 pixels) with a progress bar, shown when the program has not "
                  "started 400 ms after the launch began and closed once its first window shows (10 s after "
                  "it started at the latest); refused for a console launcher"});
  rows.insert(rows.end(), kLookOptionRows.begin(), kLookOptionRows.end());
  std::vector<OptionRow> signing = signingOptionRows(true);
  rows.insert(rows.end(), signing.begin(), signing.end());
  return rows;
}

// payload takes --cache and the signing options only to say where they belong.
std::vector<OptionRow> withPayloadRefusedRows(std::vector<OptionRow> rows) {
  rows.push_back({"--cache", "", "", false, false,
                  "refused: the payload is the same in both modes; give --cache to attach (or to pack)"});
  for (OptionRow row : signingOptionRows(true)) {
    row.help = "refused: a payload resource is not signed; give the signing options to attach (or to pack)";
    rows.push_back(row);
  }
  return rows;
}

std::vector<OptionRow> attachOptionRows() {
  std::vector<OptionRow> rows = {
      {"--output", "-o", "OUT.exe", false, true, "the executable to write"},
      {"--cache", "", "", false, false,
       "cached mode, as pack --cache gives it: RESOURCE.bin must then be a payload (as 'payload' writes it); "
       "its entries are read through first"},
      {"--argv0", "", "WHO", false, false,
       "as pack --argv0 gives it: the program-name token of the child's command line: 'launcher' (default) passes the launcher's command "
       "line unchanged, so the child's argv[0] names the packed executable; 'child' replaces that token by the "
       "child's own full path in its extraction or cache directory, in double quotes, and keeps the rest of the "
       "command line as it is, for programs that find their files beside argv[0]. KESTAV_ONEFILE_BINARY names "
       "the packed executable either way. A stub older than this setting refuses such an executable"},
  };
  rows.insert(rows.end(), kLookOptionRows.begin(), kLookOptionRows.end());
  std::vector<OptionRow> signing = signingOptionRows(false);
  rows.insert(rows.end(), signing.begin(), signing.end());
  return rows;
}

int runList(const Arguments& arguments) { return listPayload(arguments.positional[0], std::cout); }
int runVerify(const Arguments& arguments) {
  return verifyPayload(arguments.positional[0], arguments.flag("--require-signed"), std::cout, std::cerr);
}
int runExtract(const Arguments& arguments) {
  return extractPayload(arguments.positional[0], arguments.value("--directory"), std::cout);
}

const char kLookNotes[] =
    "Where the main program has no icon or no version information and no option gives one, the output has "
    "none either: nothing of the stub's own identity shows in the application.";

const std::vector<CommandRow>& commandTable() {
  static const std::vector<CommandRow> rows = {
      {"pack", {"APP_DIR"}, "pack a folder into an executable", packOptionRows(),
       "Packs every regular file below APP_DIR into OUT.exe. The main program is the first entry; the other "
       "files follow sorted by name, so the same folder gives a byte-identical OUT.exe on every run and machine "
       "(no time stamps, no host paths, the same output for every --threads); the files of 256 KiB and more are "
       "spread evenly among the smaller ones, each kind still in name order, so that a cached first start's "
       "writer threads have small files to write while a large one is decoded.\n"
       "\n"
       "OUT.exe (and FILE) never replace an input: an output that is a file of APP_DIR (however its path is "
       "spelled, or through a link), the stub, the --icon file or an existing directory is refused before "
       "anything is read. An output that does not exist yet may lie in APP_DIR, and an earlier output there (for the "
       "same main program) may be replaced; either is left out of the payload.",
       std::string(kLookNotes) +
           "\n\n"
           "On a terminal, a progress bar of the compressor's work is drawn on stderr while packing; then, on a "
           "terminal or not, one summary line: files, bytes, payload size and time. Warnings (stderr, also with "
           "--quiet) name what is left out or would break the packed program: OUT.exe, FILE and their temporary "
           "files when they lie inside APP_DIR (left out), other packed executables in APP_DIR (packed as "
           "ordinary files), empty directories (not carried), an OUT that does not end in .exe (Explorer does "
           "not run it), an --exclude that matched nothing, an "
           "--execution-level lower than the main program's manifest asks for, --cache with an execution level "
           "of requireAdministrator or highestAvailable (such a program extracts on every elevated start), "
           "and each DLL that the main "
           "program or a packed DLL imports (or delay-loads) which is neither beside the main program in "
           "APP_DIR nor a Windows system DLL.\n"
           "\n"
           "Names are checked before anything is written, and a name is refused with its path when Windows "
           "cannot hold it or would change its meaning: device names (CON, PRN, AUX, NUL, COM0-9, LPT0-9, "
           "CONIN$, CONOUT$, also with an extension such as nul.txt), a trailing dot or space, the characters "
           "<>:\"|?* and control characters, a backslash (it would become a separator), names that are not valid "
           "UTF-8, names that differ only in letter case, and names longer than 1023 UTF-16 units. The main "
           "program's full path must fit the launcher's 1023 units: assuming a temporary directory of 80 units "
           "plus \"\\onefile_<pid>_<18 digits>\\\", its name may have at most 904 units. Symbolic links are "
           "followed when they point inside APP_DIR and refused otherwise; special files are refused. Each file "
           "is read from where the walk of APP_DIR found it, through no symbolic link, and only when it is still "
           "the same file (device and inode): a file replaced meanwhile is refused with its path.",
       runPack},
      {"attach", {"STUB.exe", "RESOURCE.bin"}, "write a raw resource file into a copy of STUB", attachOptionRows(),
       "Writes a copy of STUB.exe whose resource RT_RCDATA 27 (neutral language) holds the bytes of "
       "RESOURCE.bin, whatever they are; any earlier RT_RCDATA 27 is replaced in every language, every other "
       "resource is kept. STUB.exe may be any PE32+ GUI or console executable (pack's --stub takes only a "
       "launcher stub). Any certificate table is removed: sign the output afresh (the signing options below "
       "sign it as it is written). The resource may hold up to "
       "4294967295 bytes (resource sizes are 32-bit), less when the image's other limits are reached first.\n"
       "\n"
       "When RESOURCE.bin is a payload (as 'payload' writes it), its first entry is the main program: attach "
       "decodes that entry's headers and resource section (up to 64 MiB) and gives the output the look that "
       "pack would give it, so that attach of a payload writes what pack writes (with --cache, what pack "
       "--cache writes). Other bytes (or a first entry that is no PE image) leave the stub's subsystem and "
       "resources as they are, except where an option below says otherwise.",
       kLookNotes, runAttach},
      {"payload", {"APP_DIR"}, "write the payload resource alone",
       withPayloadRefusedRows(folderOptionRows("RESOURCE.bin", "the payload resource to write", "")),
       "Writes the payload resource alone: \"QVH\", one zstd frame holding the entry stream, and the 8-byte "
       "trailer. Options and checks as for pack (no summary line; the dependency file lists no stub); "
       "'kestav-onefile attach STUB RESOURCE.bin -o OUT.exe' then gives what pack gives, and attach --cache "
       "what pack --cache gives: the payload is the same in both modes.",
       "", runPayload},
      {"list", {"EXE"}, "list the entries of an executable's payload", {},
       "Decodes the whole payload to the end of its frame first (its content checksum included), then prints "
       "one line per entry: a mark, the size in bytes and the name, and for an entry that is a PE image (told by "
       "its first bytes: MZ, then a PE header) a tab and 'signed' or 'unsigned', whether it carries a "
       "signature. The mark '*' flags the first entry, the program the launcher starts. A last line gives the "
       "count, the declared total size, the executable's subsystem (console (3) or GUI (2)) and whether the "
       "executable itself is signed. A damaged payload prints no entry: one line on stderr names what is "
       "wrong, exit status 2. Whether a signature is valid and chains to a trusted root is not checked: that is "
       "the signer's and Windows' business (osslsigncode verify, signtool verify).",
       "", runList},
      {"verify", {"EXE"}, "check an executable's payload completely",
       {{"--require-signed", "", "", false, false,
         "also fail (status 1, one line each) when the executable or any entry that is a PE image carries no "
         "signature; whether a signature is valid is not checked"}},
       "Decodes the whole payload to the end of its frame and checks the image checksum, the resource's "
       "language, the signature, the frame header (window 2^27, no content size, no dictionary, and descriptor "
       "0x04 with a content checksum or 0x00 without one, as --no-checksum packs it), the content checksum, "
       "the entry stream up to its end marker, that nothing follows the end marker, one frame followed by a "
       "trailer holding the count of bytes before it, and every name (as pack checks them, plus duplicates). "
       "A refused name is said to be one the launcher refuses (the executable will not start) or one only the "
       "packer refuses (the launcher would extract it). Exit status 0 when all hold, 1 when a check fails "
       "(each failure is one line on stderr), 2 when EXE cannot be read as a PE image.",
       "", runVerify},
      {"extract", {"EXE"}, "write the entries of a payload below DIR",
       {{"--directory", "-C", "DIR", false, true, "the directory to write into (created when missing)"}},
       "Writes every entry of the payload below DIR, turning the names' backslashes into directories. First "
       "the whole payload is decoded to the end of its frame (its content checksum included), every name is "
       "checked, and the declared total is held against the space free for DIR; a line then gives the count, "
       "the declared total and the free space before anything is written. Like the launcher it refuses a name "
       "with a '..' component (with '\\' or '/' as the separator) or a colon anywhere. The entries are "
       "written into a fresh directory inside DIR (.kestav-extract-*) and moved into DIR at the end: files "
       "replace files of the same name, directories merge. Nothing is reached through a symbolic link below "
       "DIR, not even one swapped in while extract runs, so nothing is ever written outside DIR. A payload "
       "that is damaged, too large or refused leaves DIR as it was, and the message (exit status 2) says so.",
       "", runExtract},
  };
  return rows;
}

const char kToolAbout[] =
    "Turns a Windows application folder into one Windows executable: a copy of the launcher stub carrying "
    "the folder as its attached payload (resource RT_RCDATA 27). At run time the executable extracts the "
    "folder into a fresh directory below the user's temporary directory, runs the main program and deletes "
    "the directory afterwards.";

const char kToolNotes[] =
    "  kestav-onefile COMMAND --help   help on one command\n"
    "  kestav-onefile -V, --version    the version\n"
    "\n"
    "Exit status: 0 success, 1 a check of verify failed, 2 bad usage or input (one message on stderr names "
    "the file and the reason). Outputs are written to a temporary file beside the target and renamed into "
    "place, so a failure never leaves a partial output, and no output ever replaces an input. Names and "
    "paths are printed with control characters escaped (\\xHH, and \\u{HHHH} for U+0080..U+009F and the "
    "bidirectional controls), so that no name can fake a line of output, read differently from what it is, "
    "or send a terminal an escape sequence.";

const CommandRow* findCommand(const std::string& name) {
  for (const CommandRow& row : commandTable()) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

int dispatch(int argc, char** argv) {
  std::string tool = toolHelp(commandTable(), kToolAbout, kToolNotes);
  if (argc < 2) {
    std::fputs(tool.c_str(), stderr);
    return kExitBadInput;
  }
  std::string command = argv[1];
  if (command == "--help" || command == "-h" || command == "help") {
    if (command == "help" && argc > 2) {
      const CommandRow* row = findCommand(argv[2]);
      if (!row) throw ProducerError(std::string("no command '") + argv[2] + "' (see 'kestav-onefile --help')");
      std::fputs(commandHelp(*row).c_str(), stdout);
    } else {
      std::fputs(tool.c_str(), stdout);
    }
    return kExitSuccess;
  }
  if (command == "--version" || command == "-V") {
    std::printf("kestav-onefile %s\n", KESTAV_VERSION);
    return kExitSuccess;
  }
  const CommandRow* row = findCommand(command);
  if (!row) throw ProducerError("unknown command '" + command + "' (see 'kestav-onefile --help')");
  Arguments arguments = parseArguments(*row, argc, argv, 2);
  if (arguments.help) {
    std::fputs(commandHelp(*row).c_str(), stdout);
    return kExitSuccess;
  }
  return row->run(arguments);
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
