#include "producer/cli/help_text.h"

#include <cstring>

static const char kToolHelp[] =
    "usage: kestav-onefile COMMAND [ARGUMENTS]\n"
    "\n"
    "Turns a Windows application folder into one Windows executable: a copy of\n"
    "the launcher stub carrying the folder as its attached payload (resource\n"
    "RT_RCDATA 27). At run time the executable extracts the folder into a fresh\n"
    "directory below the user's temporary directory, runs the main program and\n"
    "deletes the directory afterwards.\n"
    "\n"
    "commands:\n"
    "  pack APP_DIR -o OUT.exe     pack a folder into an executable\n"
    "  attach STUB RESOURCE -o OUT write a raw resource file into a copy of STUB\n"
    "  payload APP_DIR -o FILE     write the payload resource alone\n"
    "  list EXE                    list the entries of an executable's payload\n"
    "  verify EXE                  check an executable's payload completely\n"
    "  extract EXE -C DIR          write the entries of a payload below DIR\n"
    "\n"
    "  kestav-onefile COMMAND --help   help on one command\n"
    "  kestav-onefile -V, --version    the version\n"
    "\n"
    "Exit status: 0 success, 1 a check of verify failed, 2 bad usage or input\n"
    "(one message on stderr names the file and the reason). Outputs are written\n"
    "to a temporary file beside the target and renamed into place, so a failure\n"
    "never leaves a partial output. Names and paths are printed with control\n"
    "characters escaped (\\xHH, and \\u{00HH} for U+0080..U+009F), so that no\n"
    "name can fake a line of output or send a terminal an escape sequence.\n";

// The options that choose the output's look, for pack and attach.
#define KESTAV_LOOK_OPTIONS                                                          \
  "  --console, --windows  the output's subsystem: console (3) or GUI (2);\n"       \
  "                        default: console for a console main program, GUI\n"     \
  "                        for any other (a console launcher shares its\n"         \
  "                        caller's console, and the caller waits for it)\n"       \
  "  --icon FILE.ico       the output's icon: every image of FILE.ico; default:\n" \
  "                        the main program's first icon group\n"                  \
  "  --version-info KEY=VALUE\n"                                                    \
  "                        a string of the output's version information, over\n"  \
  "                        the main program's (a new one when it has none);\n"     \
  "                        KEY is CompanyName, FileDescription, FileVersion,\n"    \
  "                        InternalName, LegalCopyright, OriginalFilename,\n"      \
  "                        ProductName or ProductVersion; FileVersion and\n"       \
  "                        ProductVersion given as dotted numbers (1.2.3.4) set\n" \
  "                        the fixed versions too; may be repeated; default:\n"    \
  "                        the main program's version information as it is\n"     \
  "  --execution-level L   the level that the output's manifest asks for:\n"      \
  "                        asInvoker, highestAvailable or requireAdministrator;\n" \
  "                        default: the level in the main program's manifest\n"   \
  "                        (whose uiAccess is always taken), else the stub's;\n"   \
  "                        nothing else of the main program's manifest is taken\n" \
  "\n"                                                                             \
  "Where no option says otherwise and the main program has no icon, version\n"    \
  "information or manifest level, the stub's stays.\n"

static const char kPackHelp[] =
    "usage: kestav-onefile pack APP_DIR -o OUT.exe [--main REL] [--stub STUB.exe]\n"
    "                           [--exclude GLOB]... [--depfile FILE]\n"
    "                           [--level N | --fast] [--threads N] [--no-checksum]\n"
    "                           [--cache] [--quiet] [--console | --windows]\n"
    "                           [--icon FILE.ico] [--version-info KEY=VALUE]...\n"
    "                           [--execution-level L]\n"
    "\n"
    "Packs every regular file below APP_DIR into OUT.exe. The main program is\n"
    "the first entry; the other files follow sorted by name, so the same folder\n"
    "gives a byte-identical OUT.exe on every run and machine (no time stamps,\n"
    "no host paths, the same output for every --threads).\n"
    "\n"
    "  -o, --output OUT.exe  the executable to write\n"
    "  --main REL            the main program, relative to APP_DIR ('/' or '\\'\n"
    "                        separators); default: the only .exe at the top of\n"
    "                        APP_DIR (several or none is an error that lists them).\n"
    "                        It must be a Windows program that the launcher can\n"
    "                        start: a PE executable image (not a DLL) for x64 or\n"
    "                        32-bit x86, for the GUI or console subsystem; ARM64\n"
    "                        programs are refused (the launcher is an x64 program)\n"
    "  --stub STUB.exe       the launcher stub (a PE32+ Windows GUI or console\n"
    "                        executable); default: the one installed with this tool\n"
    "                        (../share/kestav-onefile/kestav-launcher.exe), or\n"
    "                        the build tree's (../windows/bin/kestav-launcher.exe)\n"
    "  --exclude GLOB        leave out the files whose path inside APP_DIR ('/'\n"
    "                        separators, as bin/x.pdb), or the path of a directory\n"
    "                        above them, GLOB matches whole; repeatable. '*' matches\n"
    "                        any run of characters but '/', '?' one character but\n"
    "                        '/', '**/' zero or more whole directories ('**/*.pdb':\n"
    "                        x.pdb and a/b/x.pdb), '**' elsewhere any run including\n"
    "                        '/'; any other character stands for itself, letter\n"
    "                        case counts, '\\' is read as '/' and a leading './' or\n"
    "                        '/' is ignored. Left-out files are not name-checked\n"
    "  --depfile FILE        also write FILE, a Make-style dependency file: one rule\n"
    "                        'OUT.exe: INPUT' for every packed file, the stub, the\n"
    "                        --icon file and every directory walked (so that an\n"
    "                        added file counts), paths escaped as Make and Ninja\n"
    "                        read them ('\\ ', '\\#', '$$', '\\:'); OUT.exe's time\n"
    "                        is set after it is in place\n"
    "  --level N             zstd level, 1 to 22 (negative: faster still);\n"
    "                        default 19, with a 2^27-byte window and long-distance\n"
    "                        matching\n"
    "  --fast                level 1, for quick development builds\n"
    "  --threads N           compression worker threads; default (or 0): one per\n"
    "                        processor\n"
    "  --no-checksum         leave out the frame's content checksum (4 bytes);\n"
    "                        by default the frame carries one, and the launcher,\n"
    "                        list, verify and extract refuse a payload whose\n"
    "                        content does not match it. Without it, damage that\n"
    "                        still decodes goes unnoticed\n"
    "  --cache               cached mode: the executable extracts once into\n"
    "                        %LOCALAPPDATA%\\kestav-onefile\\<main>-<digest>\n"
    "                        and later starts run from there at once (see list)\n"
    "  --quiet               no progress bar and no summary\n"
    KESTAV_LOOK_OPTIONS
    "\n"
    "On a terminal, a progress bar is drawn on stderr while packing; then, on a\n"
    "terminal or not, one summary line: files, bytes, payload size and time.\n"
    "Warnings (stderr, also with --quiet) name files that are left out or worth a\n"
    "look: OUT.exe, FILE and their temporary files when they lie inside APP_DIR\n"
    "(left out, however their paths are spelled), other packed executables in\n"
    "APP_DIR (packed as ordinary files), empty directories (not carried).\n"
    "\n"
    "Names are checked before anything is written, and a name is refused with\n"
    "its path when Windows cannot hold it or would change its meaning: device\n"
    "names (CON, PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$, also with an\n"
    "extension such as nul.txt), a trailing dot or space, the characters\n"
    "<>:\"|?* and control characters, a backslash (it would become a separator),\n"
    "names that are not valid UTF-8, names that differ only in letter case, and\n"
    "names longer than 1023 UTF-16 units. The main program's full path must fit\n"
    "the launcher's 1023 units: assuming a temporary directory of 80 units plus\n"
    "\"\\onefile_<pid>_<18 digits>\\\", its name may have at most 904 units.\n"
    "Symbolic links are followed when they point inside APP_DIR and refused\n"
    "otherwise; special files are refused; empty directories are not carried\n"
    "(a warning names them). Each file is read from where the walk of APP_DIR\n"
    "found it, through no symbolic link, and only when it is still the same file\n"
    "(device and inode): a file replaced meanwhile is refused with its path.\n";

static const char kAttachHelp[] =
    "usage: kestav-onefile attach STUB.exe RESOURCE.bin -o OUT.exe\n"
    "                             [--console | --windows] [--icon FILE.ico]\n"
    "                             [--version-info KEY=VALUE]... [--execution-level L]\n"
    "\n"
    "Writes a copy of STUB.exe whose resource RT_RCDATA 27 (neutral language)\n"
    "holds the bytes of RESOURCE.bin, whatever they are; any earlier RT_RCDATA\n"
    "27 is replaced in every language, every other resource is kept. Any\n"
    "certificate table is removed: sign the output afresh. The resource may\n"
    "hold up to 4294967295 bytes (resource sizes are 32-bit), less when the\n"
    "image's other limits are reached first.\n"
    "\n"
    "When RESOURCE.bin is a payload (as 'payload' writes it), its first entry\n"
    "is the main program: attach decodes that entry's headers and resource\n"
    "section (up to 64 MiB) and gives the output the look that pack would give\n"
    "it, so that attach of a payload writes what pack writes. Other bytes (or\n"
    "a first entry that is no PE image) leave the stub's subsystem and\n"
    "resources as they are, except where an option below says otherwise.\n"
    "\n"
    "  -o, --output OUT.exe  the executable to write\n"
    KESTAV_LOOK_OPTIONS;

static const char kPayloadHelp[] =
    "usage: kestav-onefile payload APP_DIR -o RESOURCE.bin [--main REL]\n"
    "                              [--exclude GLOB]... [--depfile FILE]\n"
    "                              [--level N | --fast] [--threads N]\n"
    "                              [--no-checksum] [--quiet]\n"
    "\n"
    "Writes the payload resource alone: \"QVH\", one zstd frame holding the\n"
    "entry stream, and the 8-byte trailer. Options and checks as for pack (no\n"
    "summary line; the dependency file lists no stub);\n"
    "'kestav-onefile attach STUB RESOURCE.bin -o OUT.exe' then gives what pack\n"
    "gives.\n";

static const char kListHelp[] =
    "usage: kestav-onefile list EXE\n"
    "\n"
    "Decodes the whole payload to the end of its frame first (its content\n"
    "checksum included), then prints one line per entry: a mark, the size in\n"
    "bytes and the name. The mark '*' flags the first entry, the program the\n"
    "launcher starts. A last line gives the count, the declared total size and\n"
    "the executable's subsystem: console (3) or GUI (2). A damaged payload\n"
    "prints no entry: one line on stderr names what is wrong, exit status 2.\n";

static const char kVerifyHelp[] =
    "usage: kestav-onefile verify EXE\n"
    "\n"
    "Decodes the whole payload to the end of its frame and checks the image\n"
    "checksum, the resource's language, the signature, the frame header\n"
    "(window 2^27, no content size, no dictionary, and descriptor 0x04 with a\n"
    "content checksum or 0x00 without one, as --no-checksum packs it), the\n"
    "content checksum, the entry stream up to its end marker, that nothing\n"
    "follows the end marker, one frame followed by a trailer holding the count\n"
    "of bytes before it, and every name (as pack checks them, plus\n"
    "duplicates). A refused name is said to be one the launcher refuses (the\n"
    "executable will not start) or one only the packer refuses (the launcher\n"
    "would extract it). Exit status 0 when all hold, 1 when a check fails (each\n"
    "failure is one line on stderr), 2 when EXE cannot be read as a PE image.\n";

static const char kExtractHelp[] =
    "usage: kestav-onefile extract EXE -C DIR\n"
    "\n"
    "Writes every entry of the payload below DIR (created when missing),\n"
    "turning the names' backslashes into directories. First the whole payload\n"
    "is decoded to the end of its frame (its content checksum included), every\n"
    "name is checked, and the declared total is held against the space free\n"
    "for DIR; a line then gives the count, the declared total and the free\n"
    "space before anything is written. Like the launcher it refuses a name\n"
    "with a '..' component (with '\\' or '/' as the separator) or a colon\n"
    "anywhere. The entries are written into a fresh directory inside DIR\n"
    "(.kestav-extract-*) and moved into DIR at the end: files replace files of\n"
    "the same name, directories merge. Nothing is reached through a symbolic\n"
    "link below DIR, not even one swapped in while extract runs, so nothing is\n"
    "ever written outside DIR. A payload that is damaged, too large or refused\n"
    "leaves DIR as it was, and the message (exit status 2) says so.\n";

const char* helpText(const char* command) {
  struct Entry {
    const char* name;
    const char* text;
  };
  static const Entry kTexts[] = {{"", kToolHelp},           {"pack", kPackHelp},
                                 {"attach", kAttachHelp},   {"payload", kPayloadHelp},
                                 {"list", kListHelp},       {"verify", kVerifyHelp},
                                 {"extract", kExtractHelp}};
  for (const Entry& entry : kTexts) {
    if (std::strcmp(entry.name, command) == 0) return entry.text;
  }
  return nullptr;
}
