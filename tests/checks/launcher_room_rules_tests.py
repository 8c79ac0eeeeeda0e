#!/usr/bin/env python3
"""The launcher's rooms, the folders of launcher/, keep their order: a file of a room
includes only its own room, the rooms below it and format/ (the top, launcher/ itself >
cache > child > extraction > template > shared > platform); nothing includes the top
(launcher/*.h); format/ holds constants only (it includes nothing but <stdint.h>,
<stddef.h> and its own headers); only launcher/platform/ includes the Windows headers
and only launcher/extraction/ the decoder's; product code lives only in launcher/,
producer/ and format/; the packer includes nothing of the launcher's but format/; and only
the failure report (launcher/shared/failure_report.cpp) ends the launcher's process (exit,
abort and their kin), so that every end waits for the writer threads as the reports do.

    launcher_room_rules_tests.py SOURCE_DIR
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from room_rules import includes_a_room_above, scratch_tree_problems  # noqa: E402

ROOMS = ["platform", "shared", "template", "extraction", "child", "cache", "launcher"]  # bottom up
TOP = "launcher"
# The product's folders at the top of the tree; any other folder there holding C++ is a
# breach (tests, fuzz targets, benchmarks, examples and the resources' build inputs aside).
PRODUCT = {"launcher", "producer", "format"}
NOT_PRODUCT = {"tests", "fuzz", "bench", "examples", "build"}
CODE = (".cpp", ".h")
FORMAT = "format"
FORMAT_SYSTEM_HEADERS = {"stdint.h", "stddef.h"}
WINDOWS_HEADERS = {"windows.h", "shellapi.h", "shlobj.h", "winternl.h", "aclapi.h",
                   "winbase.h", "winnt.h", "winuser.h", "userenv.h", "sddl.h"}
# The decoder's headers, which only the extraction room, where the payload is decoded,
# includes.
DECODER_ROOM = "extraction"
DECODER_HEADERS = {"zstd.h", "zstd_errors.h", "zdict.h"}
# The trees around the launcher that may include its headers (tests, fuzz targets and
# benchmarks include the rooms they exercise, never the top one).
USERS = ["tests", "fuzz", "bench", "examples"]
PACKER = "producer"
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.M)
SOURCE = (".cpp", ".h", ".in")
# The one launcher file that ends the process, and the calls that do.
PROCESS_END_FILE = "launcher/shared/failure_report.cpp"
PROCESS_END_CALL = re.compile(r"\b(exit|_exit|_Exit|quick_exit|abort|ExitProcess)\s*\(")
# Comments, and string and character literals, in which such a name is no call.
NOT_CODE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)


def sources(root, folder, recurse=True):
    """(relative path, text) of every source file below root/folder (directly in it
    when not `recurse`)."""
    for directory, _, names in sorted(os.walk(os.path.join(root, folder))):
        if not recurse and directory != os.path.join(root, folder):
            continue
        for name in sorted(names):
            if name.endswith(SOURCE):
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8") as f:
                    yield os.path.relpath(path, root), f.read()


def room_sources(root, room):
    """The files of a room: the top's are those directly in launcher/."""
    if room == TOP:
        return sources(root, TOP, recurse=False)
    return sources(root, os.path.join(TOP, room))


def included_room(included):
    """The room a quoted include names: a folder of launcher/, the top for a file directly
    in launcher/, "format" for format/, and for anything else its top-level folder ("" for
    a flat name)."""
    parts = included.split("/")
    if parts[0] == TOP:
        return parts[1] if len(parts) > 2 and parts[1] in ROOMS else TOP
    if parts[0] == FORMAT:
        return FORMAT
    # Outside the rooms, even where the folder has a room's name ("cache/x.h").
    return "/" + parts[0] if len(parts) > 1 else ""


def room_file_problems(relative, room, text):
    found = []
    for included in QUOTED_INCLUDE.findall(text):
        other = included_room(included)
        if other == FORMAT:
            continue
        if other not in ROOMS:
            found.append(f"{relative}: includes {included}, which is in no room of the launcher")
        elif includes_a_room_above(room, other, ROOMS):
            found.append(f"{relative}: in {room}/ includes from {other}/, a room above it")
    if room != "platform":
        for included in SYSTEM_INCLUDE.findall(text):
            if included.lower() in WINDOWS_HEADERS:
                found.append(f"{relative}: includes <{included}> outside launcher/platform/")
    if room != DECODER_ROOM:
        for included in SYSTEM_INCLUDE.findall(text):
            if included in DECODER_HEADERS:
                found.append(f"{relative}: includes <{included}> outside launcher/{DECODER_ROOM}/")
    return found


def process_end_problems(relative, text):
    """A call that ends the process in a launcher file other than the failure report."""
    if relative.replace(os.sep, "/") == PROCESS_END_FILE:
        return []
    code = NOT_CODE.sub(" ", text)
    return [f"{relative}: calls {name}(), which ends the process outside {PROCESS_END_FILE}"
            for name in sorted(set(PROCESS_END_CALL.findall(code)))]


def format_file_problems(relative, text):
    found = []
    for included in QUOTED_INCLUDE.findall(text):
        if included_room(included) != FORMAT:
            found.append(f"{relative}: a format header includes {included}")
    for included in SYSTEM_INCLUDE.findall(text):
        if included not in FORMAT_SYSTEM_HEADERS:
            found.append(f"{relative}: a format header includes <{included}>")
    return found


def user_file_problems(relative, text, allowed):
    """Includes of the launcher's rooms that a file outside them must not make."""
    found = []
    for included in QUOTED_INCLUDE.findall(text):
        other = included_room(included)
        if other in ROOMS and other not in allowed:
            found.append(f"{relative}: includes {included} from {other}/, which it must not use")
    return found


def stray_product_problems(root):
    """C++ in a top-level folder that is neither product nor test, fuzz, bench or build."""
    found = []
    for name in sorted(os.listdir(root)):
        if name.startswith(".") or name in PRODUCT or name in NOT_PRODUCT:
            continue
        if os.path.isdir(os.path.join(root, name)) and any(
                relative.endswith(CODE) for relative, _ in sources(root, name)):
            found.append(f"{name}/: product code outside launcher/, producer/ and format/")
    return found


def problems(root):
    """Every breach of the rules in the tree at `root`, one line each."""
    found = []
    for room in ROOMS:
        for relative, text in room_sources(root, room):
            found += room_file_problems(relative, room, text)
            found += process_end_problems(relative, text)
    for relative, text in sources(root, FORMAT):
        found += format_file_problems(relative, text)
    below_top = [room for room in ROOMS if room != TOP]
    for folder in USERS:
        for relative, text in sources(root, folder):
            found += user_file_problems(relative, text, below_top)
    for relative, text in sources(root, PACKER):
        found += user_file_problems(relative, text, [])
    return found + stray_product_problems(root)


class RoomRules(unittest.TestCase):
    def test_the_launcher_keeps_the_rules(self):
        self.assertEqual(problems(SOURCE_DIR), [])

    def test_every_room_and_the_format_folder_exist(self):
        for room in ROOMS:
            with self.subTest(room=room):
                self.assertTrue(any(room_sources(SOURCE_DIR, room)), room)
        self.assertTrue(any(sources(SOURCE_DIR, FORMAT)), FORMAT)

    def test_each_breach_is_found(self):
        cases = [
            ("launcher/shared/launcher_state.h", '#include "launcher/extraction/payload_reader.h"\n',
             "a room above it"),
            ("launcher/extraction/payload_reader.cpp", '#include "launcher/cache/sweep.h"\n', "a room above it"),
            ("launcher/child/cleanup.cpp", '#include "launcher/launch_sequence.h"\n', "a room above it"),
            ("launcher/platform/files.cpp", '#include "launcher/shared/messages.h"\n', "a room above it"),
            ("launcher/cache/sweep.cpp", '#include "producer/host/errors.h"\n', "in no room"),
            ("launcher/template/path_template.cpp", '#include "messages.h"\n', "in no room"),
            ("launcher/cache/sweep.cpp", '#include "cache/sweep.h"\n', "in no room"),
            ("launcher/cache/sweep.cpp", "#include <windows.h>\n", "outside launcher/platform/"),
            ("launcher/shared/failure_report.cpp", "#include <ShlObj.h>\n", "outside launcher/platform/"),
            ("launcher/main.cpp", "#include <windows.h>\n", "outside launcher/platform/"),
            ("launcher/shared/launcher_state.h", "#include <zstd.h>\n", "outside launcher/extraction/"),
            ("launcher/cache/install.cpp", "#include <zstd.h>\n", "outside launcher/extraction/"),
            ("format/cache_format.h", "#include <string.h>\n", "a format header includes <string.h>"),
            ("format/payload_format.h", '#include "launcher/shared/bounded_text.h"\n',
             "a format header includes launcher/shared/"),
            ("tests/unit/x_tests.cpp", '#include "launcher/cached_launch.h"\n', "must not use"),
            ("producer/pe/image.cpp", '#include "launcher/extraction/payload_locate.h"\n', "must not use"),
            ("payload/payload_reader.cpp", "int x;\n", "product code outside"),
            ("launcher/child/run_child.cpp", "void f() { exit(2); }\n", "calls exit(), which ends the process"),
            ("launcher/extraction/entry_extraction.cpp", "void f() {\n  std::abort ();\n}\n",
             "calls abort(), which ends the process"),
            ("launcher/platform/files.cpp", "void f() { ExitProcess(2); }\n", "calls ExitProcess()"),
            ("launcher/main.cpp", "int f() { _exit(2); }\n", "calls _exit()"),
            ("launcher/shared/bounded_text.cpp", "void f() { abort(); }\n", "calls abort()"),
        ]
        for relative, text, expected in cases:
            with self.subTest(relative=relative, text=text):
                found = scratch_tree_problems(problems, relative, text)
                self.assertEqual(len(found), 1, found)
                self.assertIn(expected, found[0])

    def test_the_allowed_includes_pass(self):
        cases = [
            ("launcher/launch_sequence.cpp",
             '#include "launcher/cache/mode_record.h"\n#include "launcher/platform/console.h"\n'),
            ("launcher/cache/install.cpp",
             '#include "launcher/extraction/launch_extraction.h"\n#include "launcher/child/cleanup.h"\n'),
            ("launcher/extraction/payload_locate.cpp", '#include "format/payload_format.h"\n'),
            ("launcher/extraction/parallel_extraction.cpp", "#include <zstd.h>\n"),
            ("launcher/platform/files.cpp", "#include <windows.h>\n#include <shlobj.h>\n"),
            ("format/cache_format.h", '#include <stdint.h>\n#include <stddef.h>\n'
                                      '#include "format/payload_format.h"\n'),
            ("tests/unit/x_tests.cpp", '#include "launcher/cache/sweep.h"\n'),
            ("producer/payload/cache_mode.cpp", '#include "format/cache_format.h"\n'),
            ("launcher/shared/failure_report.cpp", "void f() { exit(2); }\nvoid g() { abort(); }\n"),
            ("launcher/cache/install.cpp", '// ends through exit(2) or abort()\n/* exit(2) */\n'
                                           'void f() { atexit(g); puts("abort()"); char c = \'(\'; }\n'),
        ]
        for relative, text in cases:
            with self.subTest(relative=relative):
                self.assertEqual(scratch_tree_problems(problems, relative, text), [])


if __name__ == "__main__":
    SOURCE_DIR = sys.argv.pop(1)
    unittest.main()
