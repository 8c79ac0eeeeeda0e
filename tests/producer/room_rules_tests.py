#!/usr/bin/env python3
"""The packer's rooms keep their order: a file of a room includes only its own room and
the rooms below it (cli > payload > pe > host), every source lives in a room (main.cpp
aside), and only host/ branches on the platform (#ifdef _WIN32).

    room_rules_tests.py PRODUCER_DIR
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from room_rules import includes_a_room_above, scratch_tree_problems  # noqa: E402

ROOMS = ["host", "pe", "payload", "cli"]  # from the bottom up
ROOM_INCLUDE = re.compile(r'^\s*#\s*include\s+"producer/([^"/]+)/[^"]+"', re.M)
FLAT_INCLUDE = re.compile(r'^\s*#\s*include\s+"producer/([^"/]+)"', re.M)
PLATFORM_BRANCH = re.compile(r"^\s*#\s*(?:if|ifdef|ifndef|elif)\b.*\b_WIN32\b", re.M)
SOURCE = (".cpp", ".h")


def problems(producer):
    """Every breach of the rules below `producer`, one line each."""
    found = []
    for directory, _, names in sorted(os.walk(producer)):
        relative_dir = os.path.relpath(directory, producer)
        room = None if relative_dir == "." else relative_dir.split(os.sep)[0]
        for name in sorted(names):
            if not name.endswith(SOURCE):
                continue
            relative = os.path.normpath(os.path.join(relative_dir, name))
            if room is None and name != "main.cpp":
                found.append(f"{relative}: outside the rooms {ROOMS}")
                continue
            if room is not None and room not in ROOMS:
                found.append(f"{relative}: in {room}/, which is not one of the rooms {ROOMS}")
                continue
            with open(os.path.join(directory, name), encoding="utf-8") as f:
                text = f.read()
            found += file_problems(relative, room, text)
    return found


def file_problems(relative, room, text):
    found = []
    for included in ROOM_INCLUDE.findall(text):
        if included not in ROOMS:
            found.append(f"{relative}: includes from producer/{included}/, which is not a room")
        elif includes_a_room_above(room, included, ROOMS):
            found.append(f"{relative}: in {room}/ includes from {included}/, a room above it")
    for included in FLAT_INCLUDE.findall(text):
        found.append(f"{relative}: includes producer/{included}, which is in no room")
    if room != "host" and PLATFORM_BRANCH.search(text):
        found.append(f"{relative}: branches on _WIN32 outside host/")
    return found


class RoomRules(unittest.TestCase):
    def test_the_packer_keeps_the_rules(self):
        self.assertEqual(problems(PRODUCER), [])

    def test_each_breach_is_found(self):
        cases = [
            ("pe/image.cpp", '#include "producer/payload/entry_stream.h"\n', "a room above it"),
            ("host/byte_io.h", '#include "producer/cli/command_line.h"\n', "a room above it"),
            ("payload/name_check.cpp", "#ifdef _WIN32\n#endif\n", "_WIN32 outside host/"),
            ("main.cpp", "#if defined(_WIN32)\n#endif\n", "_WIN32 outside host/"),
            ("cli/help_text.cpp", '#include "producer/errors.h"\n', "in no room"),
            ("stray.cpp", "", "outside the rooms"),
            ("tools/x.cpp", "", "not one of the rooms"),
        ]
        for relative, text, expected in cases:
            with self.subTest(relative=relative):
                found = scratch_tree_problems(problems, relative, text)
                self.assertEqual(len(found), 1, found)
                self.assertIn(expected, found[0])

    def test_the_format_header_holds_constants_only(self):
        header = os.path.join(PRODUCER, "..", "format", "payload_format.h")
        with open(header, encoding="utf-8") as f:
            includes = re.findall(r"^\s*#\s*include\s+(\S+)", f.read(), re.M)
        self.assertEqual(includes, ["<stdint.h>"])

    def test_lower_rooms_and_the_launchers_format_header_are_allowed(self):
        text = ('#include "producer/host/errors.h"\n#include "producer/pe/image.h"\n'
                '#include "format/payload_format.h"\n')
        self.assertEqual(file_problems("payload/x.cpp", "payload", text), [])


if __name__ == "__main__":
    PRODUCER = sys.argv.pop(1)
    unittest.main()
