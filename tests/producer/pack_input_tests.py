#!/usr/bin/env python3
"""What pack takes from APP_DIR, and what it tells: the main program must be a Windows
program the launcher can start; the output, its temporary files and the dependency file
are left out of APP_DIR's files; other packed executables are warned about; --exclude; the
summary line off a terminal; --depfile read by the real make and ninja."""
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from e2e_common import arguments, opens, payload_resource, run, scratch  # noqa: E402
from fixed_stub import fixed_stub  # noqa: E402
import icon_files  # noqa: E402

ARGS = None
WINE_DLL = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/lz32.dll"


def listed(tool, exe):
    """The entry names that `list` shows, in order."""
    result = run([tool, "list", exe])
    assert result.status == 0, result
    return [line.split("\t")[1] for line in result.stdout.splitlines()[:-1]]


class Work(unittest.TestCase):
    def setUp(self):
        self.work = scratch()
        self.app = os.path.join(self.work, "app")
        shutil.copytree(ARGS.app, self.app)
        self.out = os.path.join(self.work, "out.exe")

    def tearDown(self):
        shutil.rmtree(self.work)

    def put(self, relative, content=b"x"):
        path = os.path.join(self.app, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def pack(self, *extra, folder=None, output=None):
        return run([ARGS.tool, "pack", folder or self.app, "-o", output or self.out, "--stub", ARGS.stub, "--fast",
                    "--quiet", *extra])

    def refused(self, result, *expected):
        self.assertEqual(result.status, 2, result)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        for text in expected:
            self.assertIn(text, result.stderr)
        self.assertFalse(os.path.exists(self.out))


class MainProgram(Work):
    def test_only_windows_programs_that_the_launcher_can_start(self):
        with open(WINE_DLL, "rb") as f:
            dll = f.read()
        cases = [  # name, content, None when accepted or the reason given
            ("console.exe", fixed_stub(subsystem=3), None),
            ("x86.exe", fixed_stub(machine=0x14C, characteristics=0x0102, pe32=True), None),
            ("lib.dll", dll, "a DLL (IMAGE_FILE_DLL)"),
            ("notes.txt", b"just text\n" * 10, "not a valid PE image (no MZ signature)"),
            ("empty.exe", b"", "not a valid PE image (too short"),
            ("arm.exe", fixed_stub(machine=0xAA64), "an ARM64 program; the launcher is an x64 program"),
            ("itanium.exe", fixed_stub(machine=0x200), "a program for Itanium"),
            ("object.exe", fixed_stub(characteristics=0x0020), "not marked as an executable image"),
            ("driver.exe", fixed_stub(subsystem=1), "a program for subsystem 1, not for the Windows GUI (2)"),
        ]
        for name, content, reason in cases:
            with self.subTest(name=name):
                path = self.put("bin/" + name, content)
                result = self.pack("--main", "bin/" + name)
                if reason is None:
                    self.assertEqual(result.status, 0, result)
                    self.assertEqual(listed(ARGS.tool, self.out)[0], "bin\\" + name)
                    os.remove(self.out)
                else:
                    self.refused(result, path + ": cannot be the main program: " + reason)
                os.remove(path)

    def test_the_default_choice_is_checked_alike_and_so_is_payload(self):
        os.remove(os.path.join(self.app, "hello.exe"))
        path = self.put("app.exe", b"#!/bin/sh\necho not a Windows program\n")
        self.refused(self.pack(), path + ": cannot be the main program: not a valid PE image",
                     "the only .exe at the top of the folder")
        self.refused(run([ARGS.tool, "payload", self.app, "-o", self.out, "--main", "app.exe"]),
                     "cannot be the main program")


class OwnOutputs(Work):
    def test_an_output_inside_app_dir_is_left_out_of_the_next_one(self):
        out = os.path.join(self.app, "out.exe")
        first = self.pack(output=out)
        self.assertEqual((first.status, first.stderr), (0, ""), first)
        names = listed(ARGS.tool, out)
        # The second run finds out.exe at the top beside hello.exe: left out,
        # it is neither packed nor a second candidate for the main program.
        # So is a temporary file of an interrupted run; the path may be
        # spelled in another way.
        self.put("out.exe.tmp-Ab12Cd", b"partial")
        spelled = os.path.join(self.app, "data", "..", ".", "out.exe")
        second = self.pack(output=spelled)
        self.assertEqual(second.status, 0, second)
        self.assertEqual(second.stderr.splitlines(), [
            f"warning: {self.app}/out.exe.tmp-Ab12Cd: a temporary file of this run's output out.exe, not packed",
            f"warning: {self.app}/out.exe: written by this run (out.exe), not packed into it",
        ])
        self.assertEqual(listed(ARGS.tool, out), names)

    def test_other_packed_executables_are_packed_with_a_warning(self):
        self.assertEqual(self.pack().status, 0)
        shutil.copy(self.out, os.path.join(self.app, "data", "older.exe"))
        self.put("data/older.exe.tmp-Ab12Cd", b"not this run's")
        result = self.pack()
        self.assertEqual(result.status, 0, result)
        self.assertEqual(result.stderr, f"warning: {self.app}/data/older.exe: a packed executable (it carries an "
                                        "attached payload), packed as an ordinary file\n")
        self.assertIn("data\\older.exe", listed(ARGS.tool, self.out))
        self.assertIn("data\\older.exe.tmp-Ab12Cd", listed(ARGS.tool, self.out))

    def test_a_warning_names_a_path_escaped(self):
        out = os.path.join(self.app, "out\x1b[31m.exe")
        self.assertEqual(self.pack(output=out).status, 0)
        result = self.pack(output=out)
        self.assertEqual(result.status, 0, result)
        self.assertNotIn("\x1b", result.stderr)
        self.assertIn("out\\x1B[31m.exe: written by this run", result.stderr)


class Exclude(Work):
    def test_globs(self):
        for relative in ["a.pdb", "lib/b.pdb", "lib/deep/c.pdb", "logs/x.txt", "logs/y/z.txt", "Ünï.txt",
                         "lib/keep.dll"]:
            self.put(relative)
        # The main program first, then in the order of UTF-16 code units.
        base = ["hello.exe", "a.pdb", "data\\message.txt", "greeting.dll", "lib\\b.pdb", "lib\\deep\\c.pdb",
                "lib\\keep.dll", "logs\\x.txt", "logs\\y\\z.txt", "Ünï.txt"]
        cases = [
            (["*.pdb"], ["a.pdb"]),
            (["**.pdb"], ["a.pdb", "lib\\b.pdb", "lib\\deep\\c.pdb"]),
            (["**/*.pdb"], ["a.pdb", "lib\\b.pdb", "lib\\deep\\c.pdb"]),
            (["lib/*.pdb"], ["lib\\b.pdb"]),
            (["lib/**"], ["lib\\b.pdb", "lib\\deep\\c.pdb", "lib\\keep.dll"]),
            (["logs"], ["logs\\x.txt", "logs\\y\\z.txt"]),
            (["log?"], ["logs\\x.txt", "logs\\y\\z.txt"]),
            (["?nï.txt"], ["Ünï.txt"]),
            (["lib\\deep\\*", "./a.pdb"], ["a.pdb", "lib\\deep\\c.pdb"]),
            (["*.PDB", "logs/"], []),
            (["*.pdb", "logs/*/*"], ["a.pdb", "logs\\y\\z.txt"]),
        ]
        for globs, left_out in cases:
            with self.subTest(globs=globs):
                options = [option for glob in globs for option in ("--exclude", glob)]
                result = self.pack(*options)
                self.assertEqual(result.status, 0, result)
                # A pattern that leaves nothing out is named in one warning each.
                unmatched = [] if left_out else globs
                self.assertEqual(result.stderr.splitlines(),
                                 [f"warning: --exclude '{glob}' matched nothing in {self.app} (patterns match "
                                  "paths relative to it, with '/' between directories, as bin/*.pdb)"
                                  for glob in unmatched])
                self.assertEqual(listed(ARGS.tool, self.out), [n for n in base if n not in left_out])

    def test_excluded_files_are_not_checked_and_the_main_program_cannot_be_excluded(self):
        self.put("debug/bad|name.txt")
        self.assertEqual(self.pack().status, 2)
        self.assertEqual(self.pack("--exclude", "debug").status, 0)
        os.remove(self.out)
        self.refused(self.pack("--exclude", "*.exe", "--main", "hello.exe"), "--main hello.exe: left out by --exclude '*.exe'")
        self.refused(self.pack("--exclude", "**"), "no files to pack (every file was left out)")
        self.refused(self.pack("--exclude", "*.exe"), "no .exe at its top")


class Reporting(unittest.TestCase):
    def test_one_summary_line_off_a_terminal_unless_quiet(self):
        work = scratch()
        try:
            out = os.path.join(work, "o.exe")
            total = sum(os.path.getsize(os.path.join(d, n)) for d, _, ns in os.walk(ARGS.app) for n in ns)
            result = run([ARGS.tool, "pack", ARGS.app, "-o", out, "--stub", ARGS.stub, "--fast"])
            self.assertEqual((result.status, result.stdout), (0, ""), result)
            payload = len(payload_resource(out))
            self.assertRegex(result.stderr, "^" + re.escape(f"{out}: 3 files, {total} bytes packed into a {payload}-byte "
                                                          "payload in ") + r"\d+\.\d\d s\n$")
            quiet = run([ARGS.tool, "pack", ARGS.app, "-o", out, "--stub", ARGS.stub, "--fast", "--quiet"])
            self.assertEqual((quiet.status, quiet.stderr), (0, ""))
        finally:
            shutil.rmtree(work)

    def test_dash_capital_v_is_version(self):
        self.assertEqual(run([ARGS.tool, "-V"]).stdout, run([ARGS.tool, "--version"]).stdout)
        self.assertTrue(run([ARGS.tool, "-V"]).stdout.startswith("kestav-onefile "))


class Depfile(Work):
    """The dependency file, read by the real make and ninja: up to date after a pack,
    out of date after a change of any input, however its name is spelled."""

    SPECIAL = "data/a b#c$d%e,f(g)h[i]j!k ü.txt"

    def setUp(self):
        super().setUp()
        self.app = shutil.move(self.app, os.path.join(self.work, "app folder#1"))
        self.put(self.SPECIAL, b"special")
        # As build tools run it: in the build folder, the output and the
        # dependency file named relative to it.
        self.depfile = os.path.join(self.work, "out.d")
        self.command = [ARGS.tool, "pack", self.app, "-o", "out.exe", "--stub", ARGS.stub, "--fast", "--quiet",
                        "--depfile", "out.d"]

    def age_the_folder(self):
        """Every file and directory of APP_DIR made older, so that one made new is newer than the output."""
        old = time.time() - 1000
        for directory, _, names in os.walk(self.app):
            for path in [directory] + [os.path.join(directory, n) for n in names]:
                os.utime(path, (old, old))

    def changed_later(self, path):
        time.sleep(0.01)
        os.utime(path)

    def test_its_rules_name_the_output_then_every_input_then_an_empty_rule_for_each(self):
        result = run(self.command, cwd=self.work)
        self.assertEqual((result.status, result.stderr), (0, ""), result)
        text = open(self.depfile, encoding="utf-8").read()
        target = "out.exe"
        rules, empty = text.split("\n\n")
        lines = rules.splitlines()
        self.assertTrue(all(line.startswith(target + ": ") for line in lines), text)
        app = self.app.replace(" ", "\\ ").replace("#", "\\#")
        self.assertEqual(lines[0], f"{target}: {app}/hello.exe")
        self.assertIn(f"{target}: {app}/data/a\\ b\\#c$$d%e,f(g)h[i]j!k\\ ü.txt", lines)
        self.assertIn(f"{target}: {ARGS.stub}", lines)
        self.assertIn(f"{target}: {os.path.realpath(ARGS.tool)}", lines)  # the packer itself
        self.assertEqual(lines[-2:], [f"{target}: {app}", f"{target}: {app}/data"])
        self.assertEqual(len(lines), 3 + 1 + 1 + 1 + 2)  # files, the special one, the stub, the packer, directories
        # Each input once more as a target without prerequisites ('%' escaped there).
        self.assertEqual(empty.splitlines(), [line[len(target) + 2:].replace("%", "\\%") + ":" for line in lines])

    def test_make_reads_it(self):
        makefile = os.path.join(self.work, "Makefile")
        with open(makefile, "w") as f:
            f.write(f"out.exe:\n\t{' '.join(repr(a) for a in self.command)}\n-include out.d\n")
        self.assert_tool_sees_changes(["make", "-s", "-C", self.work], ["make", "-q", "-C", self.work], 1)

    def test_ninja_reads_it(self):
        with open(os.path.join(self.work, "build.ninja"), "w") as f:
            f.write("rule pack\n  command = " + " ".join(repr(a) for a in self.command) +
                    "\n  depfile = out.d\n  deps = gcc\nbuild out.exe: pack\n")
        build = ["ninja", "-C", self.work]
        self.assert_tool_sees_changes(build, ["sh", "-c", 'ninja -C "$1" -n | grep -q "no work to do"', "sh", self.work], 1)

    def assert_tool_sees_changes(self, build, up_to_date, stale_status):
        def check_stale(path):
            self.changed_later(path)
            self.assertEqual(subprocess.run(up_to_date, capture_output=True).returncode, stale_status, path)
            self.assertEqual(subprocess.run(build, capture_output=True).returncode, 0)
            self.assertEqual(subprocess.run(up_to_date, capture_output=True).returncode, 0, path)
        self.age_the_folder()
        self.assertEqual(subprocess.run(build, capture_output=True).returncode, 0)
        self.assertTrue(os.path.exists(self.out))
        self.assertEqual(subprocess.run(up_to_date, capture_output=True).returncode, 0)
        for path in [os.path.join(self.app, self.SPECIAL), os.path.join(self.app, "hello.exe"), self.app]:
            check_stale(path)
        # A file added to a directory changes the directory.
        time.sleep(0.01)
        self.put("data/new.txt")
        self.assertEqual(subprocess.run(up_to_date, capture_output=True).returncode, stale_status)

    def test_an_output_inside_app_dir_does_not_make_every_build_pack_again(self):
        # Writing the output renames it into APP_DIR, which makes APP_DIR, an
        # input, newer than the output, unless the output's time is set after.
        # (Whether the rename falls into a later clock tick than the last
        # write varies, hence three rounds.)
        with open(os.path.join(self.work, "Makefile"), "w") as f:
            f.write("app/inside.exe:\n\t" + " ".join(repr(a) for a in [
                ARGS.tool, "pack", "app", "-o", "app/inside.exe", "--stub", ARGS.stub, "--fast", "--quiet",
                "--depfile", "app/inside.d"]) + "\n-include app/inside.d\n")
        os.symlink(self.app, os.path.join(self.work, "app"))
        for _ in range(3):
            self.assertEqual(subprocess.run(["make", "-s", "-C", self.work, "app/inside.exe"]).returncode, 0)
            self.assertEqual(subprocess.run(["make", "-q", "-C", self.work, "app/inside.exe"]).returncode, 0)
            os.remove(os.path.join(self.app, "inside.exe"))

    def test_a_name_that_a_reader_cannot_take_is_warned_about(self):
        path = self.put("R&D's notes.txt")
        result = run(self.command, cwd=self.work)
        self.assertEqual(result.status, 0, result)
        self.assertEqual(result.stderr, f"warning: {path}: the character '&' cannot be read from a dependency file "
                                        "by Make or Ninja; a change of this file may not pack again, or the output "
                                        "may be packed on every build\n")


class EachInputOpenedOnce(Work):
    """pack and attach open the stub, the main program, the --icon file and the resource
    once each, whatever reads them: the checks, the look, the DLL check and the writer."""

    def test_pack_and_attach(self):
        stub = os.path.join(self.work, "the-stub.exe")
        shutil.copy(ARGS.stub, stub)
        icon = os.path.join(self.work, "the-icon.ico")
        with open(icon, "wb") as f:
            f.write(icon_files.sample_ico(5, [16, 32]))
        resource = os.path.join(self.work, "the-payload.bin")
        self.assertEqual(run([ARGS.tool, "payload", self.app, "-o", resource, "--quiet"]).status, 0)
        names = ["the-stub.exe", "hello.exe", "the-icon.ico", "the-payload.bin"]
        pack = [ARGS.tool, "pack", self.app, "-o", self.out, "--stub", stub, "--fast", "--quiet"]
        attach = [ARGS.tool, "attach", stub, resource, "-o", self.out]
        for command, expected in [
            (pack, {"the-stub.exe": 1, "hello.exe": 1}),
            (pack + ["--cache", "--icon", icon, "--execution-level", "asInvoker"],
             {"the-stub.exe": 1, "hello.exe": 1, "the-icon.ico": 1}),
            (pack + ["--main", "hello.exe", "--depfile", os.path.join(self.work, "out.d")],
             {"the-stub.exe": 1, "hello.exe": 1}),
            (attach + ["--icon", icon], {"the-stub.exe": 1, "the-icon.ico": 1, "the-payload.bin": 1}),
            (attach + ["--cache"], {"the-stub.exe": 1, "the-payload.bin": 1}),
        ]:
            with self.subTest(" ".join(command[1:2] + command[4:])):
                result, counts = opens(command, names)
                self.assertEqual(result.status, 0, result)
                self.assertEqual(counts, {name: expected.get(name, 0) for name in names})


if __name__ == "__main__":
    ARGS = arguments()
    unittest.main(argv=[sys.argv[0], "-v"])
