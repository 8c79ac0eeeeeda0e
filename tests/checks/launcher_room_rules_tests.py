#!/usr/bin/env python3
"""The launcher's rooms keep their order: a file of a room includes only its own room, the
rooms below it and format/ (launcher > cache > child > payload > template > shared >
platform); nothing outside launcher/ includes launcher/; format/ holds constants only (it
includes nothing but <stdint.h>, <stddef.h> and its own headers); only platform/ includes
the Windows headers; and the packer includes nothing of the launcher's but format/.

    launcher_room_rules_tests.py SOURCE_DIR
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from room_rules import includes_a_room_above, scratch_tree_problems  # noqa: E402

ROOMS = ["platform", "shared", "template", "payload", "child", "cache", "launcher"]  # bottom up
TOP = "launcher"
FORMAT = "format"
FORMAT_SYSTEM_HEADERS = {"stdint.h", "stddef.h"}
WINDOWS_HEADERS = {"windows.h", "shellapi.h", "shlobj.h", "winternl.h", "aclapi.h",
                   "winbase.h", "winnt.h", "winuser.h", "userenv.h", "sddl.h"}
# The trees around the launcher that may include its headers (tests, fuzz targets and
# benchmarks include the rooms they exercise, never the top one).
USERS = ["tests", "fuzz", "bench", "examples"]
PACKER = "producer"
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.M)
SOURCE = (".cpp", ".h", ".in")


def sources(root, folder):
    """(relative path, text) of every source file below root/folder."""
    for directory, _, names in sorted(os.walk(os.path.join(root, folder))):
        for name in sorted(names):
            if name.endswith(SOURCE):
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8") as f:
                    yield os.path.relpath(path, root), f.read()


def included_room(included):
    """The top-level folder a quoted include names ("" for a flat name)."""
    return included.split("/")[0] if "/" in included else ""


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
                found.append(f"{relative}: includes <{included}> outside platform/")
    return found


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


def problems(root):
    """Every breach of the rules in the tree at `root`, one line each."""
    found = []
    for room in ROOMS:
        for relative, text in sources(root, room):
            found += room_file_problems(relative, room, text)
    for relative, text in sources(root, FORMAT):
        found += format_file_problems(relative, text)
    below_top = [room for room in ROOMS if room != TOP]
    for folder in USERS:
        for relative, text in sources(root, folder):
            found += user_file_problems(relative, text, below_top)
    for relative, text in sources(root, PACKER):
        found += user_file_problems(relative, text, [])
    return found


class RoomRules(unittest.TestCase):
    def test_the_launcher_keeps_the_rules(self):
        self.assertEqual(problems(SOURCE_DIR), [])

    def test_every_room_and_the_format_folder_exist(self):
        for folder in ROOMS + [FORMAT]:
            with self.subTest(folder=folder):
                self.assertTrue(any(sources(SOURCE_DIR, folder)), folder)

    def test_each_breach_is_found(self):
        cases = [
            ("shared/launcher_state.h", '#include "payload/payload_reader.h"\n', "a room above it"),
            ("payload/payload_reader.cpp", '#include "cache/sweep.h"\n', "a room above it"),
            ("child/cleanup.cpp", '#include "launcher/launch_sequence.h"\n', "a room above it"),
            ("platform/files.cpp", '#include "shared/messages.h"\n', "a room above it"),
            ("cache/sweep.cpp", '#include "producer/host/errors.h"\n', "in no room"),
            ("template/path_template.cpp", '#include "messages.h"\n', "in no room"),
            ("cache/sweep.cpp", "#include <windows.h>\n", "outside platform/"),
            ("shared/failure_report.cpp", "#include <ShlObj.h>\n", "outside platform/"),
            ("format/cache_format.h", "#include <string.h>\n", "a format header includes <string.h>"),
            ("format/payload_format.h", '#include "shared/bounded_text.h"\n',
             "a format header includes shared/"),
            ("tests/unit/x_tests.cpp", '#include "launcher/cached_launch.h"\n', "must not use"),
            ("producer/pe/image.cpp", '#include "payload/payload_locate.h"\n', "must not use"),
        ]
        for relative, text, expected in cases:
            with self.subTest(relative=relative, text=text):
                found = scratch_tree_problems(problems, relative, text)
                self.assertEqual(len(found), 1, found)
                self.assertIn(expected, found[0])

    def test_the_allowed_includes_pass(self):
        cases = [
            ("launcher/launch_sequence.cpp",
             '#include "cache/mode_record.h"\n#include "platform/console.h"\n'),
            ("cache/install.cpp", '#include "payload/payload_extraction.h"\n#include "child/cleanup.h"\n'),
            ("payload/payload_locate.cpp", '#include "format/payload_format.h"\n'),
            ("platform/files.cpp", "#include <windows.h>\n#include <shlobj.h>\n"),
            ("format/cache_format.h", '#include <stdint.h>\n#include <stddef.h>\n'
                                      '#include "format/payload_format.h"\n'),
            ("tests/unit/x_tests.cpp", '#include "cache/sweep.h"\n'),
            ("producer/payload/cache_mode.cpp", '#include "format/cache_format.h"\n'),
        ]
        for relative, text in cases:
            with self.subTest(relative=relative):
                self.assertEqual(scratch_tree_problems(problems, relative, text), [])


if __name__ == "__main__":
    SOURCE_DIR = sys.argv.pop(1)
    unittest.main()
