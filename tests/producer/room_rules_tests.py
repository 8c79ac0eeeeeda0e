#!/usr/bin/env python3
"""The packer's rooms keep their order: a file of a room includes only its own room and
the rooms below it (cli > payload > pe > host), every source lives in a room (main.cpp
aside), and only host/ knows the platform, each system's code in a file of its own: a
body X_posix.cpp and X_windows.cpp per pair (both there), neither including the other
system's headers, no host source file branching between the two (#ifdef _WIN32 ... #else,
#ifndef _WIN32; a header may declare what only Windows has), and a shared host file
including neither system's own headers.

    room_rules_tests.py PRODUCER_DIR
"""
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from room_rules import includes_a_room_above, scratch_files_problems, scratch_tree_problems  # noqa: E402

ROOMS = ["host", "pe", "payload", "cli"]  # from the bottom up
ROOM_INCLUDE = re.compile(r'^\s*#\s*include\s+"producer/([^"/]+)/[^"]+"', re.M)
FLAT_INCLUDE = re.compile(r'^\s*#\s*include\s+"producer/([^"/]+)"', re.M)
PLATFORM_BRANCH = re.compile(r"^\s*#\s*(?:if|ifdef|ifndef|elif)\b.*\b_WIN32\b", re.M)
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>", re.M)
OTHER_SYSTEM_BRANCH = re.compile(r"^\s*#\s*(?:else|elif|ifndef\s+_WIN32)\b", re.M)
SOURCE = (".cpp", ".h")
# The headers of one system only, as the host's bodies include them.
WINDOWS_HEADERS = {"windows.h", "io.h", "process.h", "sys/utime.h", "shellapi.h", "winternl.h"}
POSIX_HEADERS = {"unistd.h", "dirent.h", "sys/statvfs.h", "sys/mman.h", "pthread.h"}
# Headers of POSIX that the Windows runtime has too, so that a shared file may include them.
SHARED_POSIX_HEADERS = {"unistd.h"}
BODY = re.compile(r"^(.*)_(posix|windows)\.cpp$")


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
    found += pair_problems(producer)
    return found


def pair_problems(producer):
    """Each system body's missing partner, one line each."""
    found = []
    for directory, _, names in sorted(os.walk(producer)):
        for name in sorted(names):
            body = BODY.match(name)
            if not body:
                continue
            other = body.group(1) + ("_windows.cpp" if body.group(2) == "posix" else "_posix.cpp")
            if other not in names:
                relative = os.path.normpath(os.path.join(os.path.relpath(directory, producer), name))
                found.append(f"{relative}: a {body.group(2)} body without its partner {other}")
    return found


def host_file_problems(relative, name, text):
    """The per-system rules of host/ for one file."""
    found = []
    includes = set(SYSTEM_INCLUDE.findall(text))
    body = BODY.match(name)
    system = body.group(2) if body else None
    if PLATFORM_BRANCH.search(text) and (name.endswith(".cpp") or OTHER_SYSTEM_BRANCH.search(text)):
        found.append(f"{relative}: branches between the systems on _WIN32; each system's code goes in "
                     "X_posix.cpp or X_windows.cpp")
    if system == "posix" and includes & WINDOWS_HEADERS:
        found.append(f"{relative}: a POSIX body that includes Windows headers {sorted(includes & WINDOWS_HEADERS)}")
    if system == "windows" and includes & POSIX_HEADERS:
        found.append(f"{relative}: a Windows body that includes POSIX headers {sorted(includes & POSIX_HEADERS)}")
    if system is None:
        own = includes & (WINDOWS_HEADERS | (POSIX_HEADERS - SHARED_POSIX_HEADERS))
        if own:
            found.append(f"{relative}: a file of both systems that includes one system's headers {sorted(own)}")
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
    name = os.path.basename(relative)
    if room != "host" and BODY.match(name):
        found.append(f"{relative}: a system body outside host/")
    if room == "host":
        found += host_file_problems(relative, name, text)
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

    def test_each_breach_of_the_per_system_files_is_found(self):
        posix = "#include <unistd.h>\n"
        windows = "#include <windows.h>\n"
        cases = [
            ("two systems' bodies in one host file",
             {"host/byte_io.cpp": "#ifdef _WIN32\nint readSome() { return 1; }\n#else\nint readSome() { return 2; }\n#endif\n"},
             "branches between the systems", 1),
            ("a POSIX-only body behind #ifndef in a host file",
             {"host/own_executable.cpp": "#ifndef _WIN32\nint x;\n#endif\n"}, "branches between the systems", 1),
            ("a host header with both systems' declarations",
             {"host/host_path.h": "#ifdef _WIN32\nint a();\n#else\nint b();\n#endif\n"},
             "branches between the systems", 1),
            ("a POSIX body that includes <windows.h>",
             {"host/pinned_folder_posix.cpp": posix + windows, "host/pinned_folder_windows.cpp": windows},
             "a POSIX body that includes Windows headers", 1),
            ("a Windows body that includes <dirent.h>",
             {"host/pinned_folder_posix.cpp": posix, "host/pinned_folder_windows.cpp": windows + "#include <dirent.h>\n"},
             "a Windows body that includes POSIX headers", 1),
            ("a shared file that includes <windows.h>",
             {"host/output_file.cpp": windows}, "a file of both systems that includes one system's headers", 1),
            ("a body without its partner",
             {"host/upper_case_windows.cpp": windows}, "without its partner upper_case_posix.cpp", 1),
            ("a system body outside host/",
             {"pe/image_posix.cpp": "", "pe/image_windows.cpp": ""}, "pe/image_posix.cpp: a system body outside host/", 2),  # each of the two bodies
        ]
        for what, files, expected, count in cases:
            with self.subTest(what):
                found = scratch_files_problems(problems, files)
                self.assertEqual(len(found), count, found)
                self.assertIn(expected, found[0])

    def test_a_headers_windows_only_declaration_and_the_shared_posix_header_are_allowed(self):
        files = {
            "host/host_path.h": "#ifdef _WIN32\nstd::string utf8FromWide(const wchar_t* text);\n#endif\n",
            "host/progress_bar.cpp": "#include <unistd.h>\n",
            "host/x_posix.cpp": "#include <unistd.h>\n#include <dirent.h>\n",
            "host/x_windows.cpp": "#include <windows.h>\n#include <io.h>\n",
        }
        self.assertEqual(scratch_files_problems(problems, files), [])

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
