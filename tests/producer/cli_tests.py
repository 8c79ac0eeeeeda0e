#!/usr/bin/env python3
"""The packer from the outside: every command on real folders, the output
read back by pefile and osslsigncode, refusals of bad input with status 2
and no output left behind, byte-identical repeated packs."""
import filecmp
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from e2e_common import (payload_format, arguments, make_application, payload_resource, run, scratch, sign_and_check,
                        signing_certificate, tree_files)

ARGS = None


def shown(text):
    """`text` as the packer prints names: control characters escaped."""
    return "".join(f"\\x{ord(c):02X}" if ord(c) < 0x20 or ord(c) == 0x7F else
                   f"\\u{{{ord(c):04X}}}" if 0x80 <= ord(c) <= 0x9F else c for c in text)


def leftovers(directory):
    return sorted(name for name in os.listdir(directory) if ".tmp" in name)


class Commands(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = scratch()
        cls.app = make_application(ARGS.app, os.path.join(cls.work, "app"))
        cls.out = os.path.join(cls.work, "packed.exe")
        cls.pack = run([ARGS.tool, "pack", cls.app, "-o", cls.out, "--main", "hello.exe", "--stub", ARGS.stub,
                        "--quiet"])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_pack_quiet_is_silent_and_verify_passes(self):
        self.assertEqual((self.pack.status, self.pack.stdout, self.pack.stderr), (0, "", ""))
        result = run([ARGS.tool, "verify", self.out])
        self.assertEqual(result.status, 0, result)
        self.assertEqual(result.stdout, f"{self.out}: ok (6 entries, {sum(map(len, tree_files(self.app).values()))} bytes)\n")

    def test_extract_gives_every_byte_back(self):
        target = os.path.join(self.work, "extracted")
        result = run([ARGS.tool, "extract", self.out, "-C", target])
        self.assertEqual(result.status, 0, result)
        self.assertEqual(tree_files(target), tree_files(self.app))

    def test_list_marks_the_main_program_first_then_sorted_names(self):
        result = run([ARGS.tool, "list", self.out])
        self.assertEqual(result.status, 0, result)
        lines = result.stdout.splitlines()
        names = [line.split("\t")[1] for line in lines[:-1]]
        sizes = [int(line.split("\t")[0].lstrip("* ")) for line in lines[:-1]]
        self.assertEqual(names[0], "hello.exe")
        self.assertTrue(lines[0].startswith("* "), lines[0])
        self.assertTrue(all(line.startswith("  ") for line in lines[1:-1]), lines)
        # The small files in code-unit order, and the large ones (spread among them) too.
        for large in (False, True):
            kind = [n for n, size in zip(names[1:], sizes[1:]) if (size >= 256 * 1024) == large]
            self.assertEqual(kind, sorted(kind, key=lambda n: n.encode("utf-16-be")))
        self.assertIn("lib\\deep\\deeper\\empty.dat", names)
        self.assertIn("data\\message.txt", names)
        self.assertEqual(lines[-1].split()[0], "6")

    def test_large_files_are_spread_among_the_small_ones_in_either_mode(self):
        folder = os.path.join(self.work, "spread")
        os.makedirs(folder)
        shutil.copy(os.path.join(self.app, "hello.exe"), folder)
        for name in ("a-big1.bin", "a-big2.bin"):
            with open(os.path.join(folder, name), "wb") as f:
                f.write(os.urandom(256 * 1024))
        for i in range(1, 5):
            with open(os.path.join(folder, "z%d.txt" % i), "w") as f:
                f.write("small %d" % i)
        listed = {}
        for mode in ("plain", "cached"):
            out = os.path.join(self.work, "spread-%s.exe" % mode)
            command = [ARGS.tool, "pack", folder, "-o", out, "--main", "hello.exe", "--stub", ARGS.stub, "--quiet"]
            result = run(command + (["--cache"] if mode == "cached" else []))
            self.assertEqual(result.status, 0, result)
            result = run([ARGS.tool, "list", out])
            listed[mode] = [line.split("\t")[1] for line in result.stdout.splitlines() if "\t" in line]
            target = os.path.join(self.work, "spread-%s" % mode)
            self.assertEqual(run([ARGS.tool, "extract", out, "-C", target]).status, 0)
            self.assertEqual(tree_files(target), tree_files(folder))
        # One payload for both modes: the same order in both.
        spread = ["hello.exe", "z1.txt", "a-big1.bin", "z2.txt", "z3.txt", "a-big2.bin", "z4.txt"]
        self.assertEqual(listed, {"plain": spread, "cached": spread})

    def test_pefile_reads_the_payload_and_every_old_resource(self):
        resource = os.path.join(self.work, "resource.bin")
        result = run([ARGS.tool, "payload", self.app, "-o", resource, "--main", "hello.exe"])
        self.assertEqual(result.status, 0, result)
        data = open(resource, "rb").read()
        self.assertEqual(payload_resource(self.out), data)
        self.assertEqual(data[:len(payload_format.SIGNATURE)], payload_format.SIGNATURE)
        self.assertEqual(data[3:9], bytes([0x28, 0xB5, 0x2F, 0xFD, 0x04, 0x88]))
        self.assertEqual(int.from_bytes(data[-8:], "little"), len(data) - 8)
        # hello.exe has no icon and no version information: neither has the output.
        checked = run([sys.executable, ARGS.checker, "--dropped", "3,14,16", ARGS.stub, self.out, resource])
        self.assertEqual(checked.status, 0, checked)
        # attach of that resource gives what pack gave.
        attached = os.path.join(self.work, "attached.exe")
        result = run([ARGS.tool, "attach", ARGS.stub, resource, "-o", attached])
        self.assertEqual(result.status, 0, result)
        self.assertTrue(filecmp.cmp(attached, self.out, shallow=False))

    def test_packs_are_byte_identical_across_runs_threads_and_places(self):
        again = os.path.join(self.work, "again.exe")
        result = run([ARGS.tool, "pack", self.app, "-o", again, "--main", "hello.exe", "--stub", ARGS.stub,
                      "--threads", "3"])
        self.assertEqual(result.status, 0, result)
        self.assertTrue(filecmp.cmp(again, self.out, shallow=False))
        moved = shutil.copytree(self.app, os.path.join(self.work, "elsewhere", "other name"))
        elsewhere = os.path.join(self.work, "elsewhere", "out.exe")
        result = run([ARGS.tool, "pack", moved, "-o", elsewhere, "--main", "hello.exe", "--stub", ARGS.stub,
                      "--threads", "1"])
        self.assertEqual(result.status, 0, result)
        self.assertTrue(filecmp.cmp(elsewhere, self.out, shallow=False))

    def test_fast_level_and_default_main(self):
        app = os.path.join(self.work, "fast-app")
        shutil.copytree(ARGS.app, app)
        out = os.path.join(self.work, "fast.exe")
        result = run([ARGS.tool, "pack", app, "-o", out, "--fast", "--stub", ARGS.stub])
        self.assertEqual(result.status, 0, result)
        listing = run([ARGS.tool, "list", out]).stdout.splitlines()
        self.assertEqual(listing[0].split("\t")[1], "hello.exe")  # the only .exe at the top
        self.assertEqual(run([ARGS.tool, "verify", out]).status, 0)

    def test_empty_directories_are_named_in_a_warning(self):
        app = os.path.join(self.work, "with-empty")
        shutil.copytree(ARGS.app, app)
        os.makedirs(os.path.join(app, "nothing", "here"))
        result = run([ARGS.tool, "pack", app, "-o", os.path.join(self.work, "e.exe"), "--stub", ARGS.stub, "--fast",
                      "--quiet"])
        self.assertEqual(result.status, 0, result)
        self.assertEqual(result.stderr,
                         f"warning: {app}/nothing: empty directory, not carried (a payload holds files only)\n")


class StubLookup(unittest.TestCase):
    def test_found_beside_the_tool_in_the_build_tree_and_an_install_layout(self):
        work = scratch()
        try:
            out = os.path.join(work, "a.exe")
            result = run([ARGS.tool, "pack", ARGS.app, "-o", out, "--fast"])
            self.assertEqual(result.status, 0, result)
            prefix = os.path.join(work, "prefix")
            os.makedirs(os.path.join(prefix, "bin"))
            os.makedirs(os.path.join(prefix, "share", "kestav-onefile"))
            shutil.copy(ARGS.tool, os.path.join(prefix, "bin"))
            shutil.copy(ARGS.stub, os.path.join(prefix, "share", "kestav-onefile"))
            tool = os.path.join(prefix, "bin", os.path.basename(ARGS.tool))
            result = run([tool, "pack", ARGS.app, "-o", os.path.join(work, "b.exe"), "--fast"])
            self.assertEqual(result.status, 0, result)
            self.assertTrue(filecmp.cmp(out, os.path.join(work, "b.exe"), shallow=False))
            os.remove(os.path.join(prefix, "share", "kestav-onefile", "kestav-launcher.exe"))
            result = run([tool, "pack", ARGS.app, "-o", os.path.join(work, "c.exe")])
            self.assertEqual(result.status, 2, result)
            self.assertIn("no launcher stub found; give one with --stub", result.stderr)
            self.assertIn(os.path.join(prefix, "share", "kestav-onefile", "kestav-launcher.exe"), result.stderr)
            self.assertFalse(os.path.exists(os.path.join(work, "c.exe")))
        finally:
            shutil.rmtree(work)


class Refusals(unittest.TestCase):
    """Every refusal: status 2, one message naming the file and the reason,
    no output and no temporary file left."""

    def setUp(self):
        self.work = scratch()
        self.out = os.path.join(self.work, "out.exe")

    def tearDown(self):
        shutil.rmtree(self.work)

    def refused(self, command, *expected):
        result = run(command)
        self.assertEqual(result.status, 2, result)
        self.assertEqual(result.stdout, "")
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        self.assertTrue(result.stderr.startswith("kestav-onefile: "), result.stderr)
        for text in expected:
            self.assertIn(text, result.stderr)
        self.assertFalse(os.path.exists(self.out))
        self.assertEqual(leftovers(self.work), [])
        return result

    def app_with(self, relative, content=b"x"):
        app = os.path.join(self.work, "app")
        if not os.path.exists(app):
            shutil.copytree(ARGS.app, app)
        path = os.path.join(app.encode(), relative if isinstance(relative, bytes) else relative.encode())
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        return app

    def test_names_windows_cannot_hold(self):
        cases = [
            ("CON", "device name"), ("sub/nul.txt", "device name"), ("Com3.log", "device name"),
            ("LPT1", "device name"), ("trail.", "dot or a space"), ("trail ", "dot or a space"),
            ("a<b", "'<'"), ("a>b", "'>'"), ("a:b", "':'"), ('a"b', "'\"'"), ("a|b", "'|'"),
            ("a?b", "'?'"), ("a*b", "'*'"), ("ctl\x01", "control character 0x01"),
            ("back\\slash", "backslash"), ("x" * 250 + "/" + "y" * 250 + "/" + "z" * 250 + "/" + "w" * 250 + "/" + "v" * 30,
                                          "the limit is 1023"),
        ]
        for name, reason in cases:
            with self.subTest(name=name[:20]):
                shutil.rmtree(os.path.join(self.work, "app"), ignore_errors=True)
                app = self.app_with(name)
                self.refused([ARGS.tool, "pack", app, "-o", self.out, "--stub", ARGS.stub], reason,
                             shown(os.path.join(app, name.split("/")[0])) if len(name) < 100 else app)

    def test_terminal_control_in_a_name_is_printed_escaped_on_one_line(self):
        name = "notes\n* fake line\x1b]0;title\x07\x1b[2J\u009b31m"
        app = self.app_with(name)
        result = self.refused([ARGS.tool, "pack", app, "-o", self.out, "--stub", ARGS.stub],
                              shown(os.path.join(app, name)), "control character 0x0A")
        self.assertNotIn("\x1b", result.stderr)
        self.assertNotIn("\x07", result.stderr)
        self.assertNotIn("\u009b", result.stderr)

    def test_non_utf8_name_is_refused_not_mangled(self):
        app = self.app_with(b"caf\xe9.txt")
        result = self.refused([ARGS.tool, "pack", app, "-o", self.out, "--stub", ARGS.stub], "not valid UTF-8")
        self.assertIn("caf", result.stderr)

    def test_names_differing_only_in_case(self):
        self.app_with("Data/readme.txt")
        app = self.app_with("data/other.txt")
        self.refused([ARGS.tool, "pack", app, "-o", self.out, "--stub", ARGS.stub], "differ only in letter case")

    def test_main_program_path_too_long_for_the_target_directory(self):
        name = "d" * 200 + "/" + "e" * 200 + "/" + "f" * 200 + "/" + "g" * 200 + "/" + "m" * 100 + ".exe"
        app = self.app_with(name)
        self.refused([ARGS.tool, "pack", app, "-o", self.out, "--stub", ARGS.stub, "--main", name],
                     "temporary directory of 80 units", "onefile_<pid>_<18 digits>")

    def test_links_leaving_the_folder_and_special_files(self):
        app = self.app_with("ok.txt")
        os.symlink("/etc/hostname", os.path.join(app, "host"))
        self.refused([ARGS.tool, "pack", app, "-o", self.out, "--stub", ARGS.stub], "outside the application folder",
                     os.path.join(app, "host"))
        os.remove(os.path.join(app, "host"))
        os.mkfifo(os.path.join(app, "fifo"))
        self.refused([ARGS.tool, "pack", app, "-o", self.out, "--stub", ARGS.stub], "special file")

    def test_main_program_choice(self):
        app = self.app_with("second.exe")
        self.refused([ARGS.tool, "pack", app, "-o", self.out, "--stub", ARGS.stub],
                     "several .exe files at its top (hello.exe, second.exe)")
        self.refused([ARGS.tool, "pack", app, "-o", self.out, "--stub", ARGS.stub, "--main", "nope.exe"],
                     "--main nope.exe: no such file")

    def test_stubs_that_are_not_gui_executables(self):
        app = self.app_with("x.txt")
        dll = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/lz32.dll"
        self.refused([ARGS.tool, "pack", app, "-o", self.out, "--stub", dll], dll, "a DLL")
        text = os.path.join(self.work, "stub.txt")
        open(text, "w").write("hello")
        self.refused([ARGS.tool, "pack", app, "-o", self.out, "--stub", text], text, "not a valid PE image")
        missing = os.path.join(self.work, "missing.exe")
        self.refused([ARGS.tool, "pack", app, "-o", self.out, "--stub", missing], missing, "No such file")
        self.refused([ARGS.tool, "attach", dll, text, "-o", self.out], "a DLL")

    def test_a_full_disk_leaves_no_output(self):
        app = self.app_with("big.bin", os.urandom(2 << 20))
        command = ["sh", "-c", 'ulimit -f 512; exec "$@"', "sh",
                   ARGS.tool, "pack", app, "-o", self.out, "--stub", ARGS.stub, "--fast"]
        self.refused(command, self.out, "cannot write", "File too large")

    def test_a_failed_pack_keeps_an_older_output(self):
        open(self.out, "wb").write(b"older")
        app = self.app_with("a|b")
        result = run([ARGS.tool, "pack", app, "-o", self.out, "--stub", ARGS.stub])
        self.assertEqual(result.status, 2, result)
        self.assertEqual(open(self.out, "rb").read(), b"older")
        self.assertEqual(leftovers(self.work), [])

    def test_bad_usage(self):
        app = self.app_with("x.txt")
        self.refused([ARGS.tool, "pack", app], "option --output is required")
        self.refused([ARGS.tool, "pack", app, "-o", self.out, "--levle", "3"], "unknown option '--levle'")
        self.refused([ARGS.tool, "pack", app, "-o", self.out, "--level", "99"], "--level takes a whole number")
        self.refused([ARGS.tool, "pack", app, "-o", self.out, "--level", "0"], "--level 0")
        self.refused([ARGS.tool, "pack", "-o", self.out], "expects 1 argument (APP_DIR), got 0")
        self.refused([ARGS.tool, "frobnicate"], "unknown command 'frobnicate'")
        self.refused([ARGS.tool, "extract", self.out], "option --directory is required")
        self.refused([ARGS.tool, "list", os.path.join(self.work, "none.exe")], "none.exe: cannot open")
        self.refused([ARGS.tool, "attach", ARGS.stub, self.work, "-o", self.out], self.work, "not a regular file")
        self.refused([ARGS.tool, "pack", os.path.join(self.work, "no-such-dir"), "-o", self.out, "--stub", ARGS.stub],
                     "no-such-dir: no such directory")


class Progress(unittest.TestCase):
    """The progress bar appears on a terminal only, and never with --quiet."""

    def run_on_terminal(self, extra):
        import pty
        work = scratch()
        try:
            primary, secondary = pty.openpty()
            process = subprocess.Popen([ARGS.tool, "pack", ARGS.app, "-o", os.path.join(work, "p.exe"),
                                        "--stub", ARGS.stub, "--fast"] + extra,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=secondary)
            os.close(secondary)
            shown = b""
            while True:
                try:
                    chunk = os.read(primary, 4096)
                except OSError:
                    break
                if not chunk:
                    break
                shown += chunk
            os.close(primary)
            self.assertEqual(process.wait(), 0)
            return shown.decode("utf-8", "replace")
        finally:
            shutil.rmtree(work)

    def test_bar_on_a_terminal(self):
        total = sum(os.path.getsize(os.path.join(d, n)) for d, _, ns in os.walk(ARGS.app) for n in ns)
        shown = self.run_on_terminal([])
        self.assertIn("\r[##############################] 100%", shown)
        self.assertIn(" of ", shown)
        self.assertIn("/s", shown)
        self.assertIn(f"3 files, {total} bytes packed into a ", shown)

    def test_quiet_on_a_terminal(self):
        self.assertEqual(self.run_on_terminal(["--quiet"]), "")


class HelpAndVersion(unittest.TestCase):
    def test_every_command_has_help(self):
        for command in ["pack", "attach", "payload", "list", "verify", "extract"]:
            result = run([ARGS.tool, command, "--help"])
            self.assertEqual(result.status, 0, result)
            self.assertTrue(result.stdout.startswith(f"usage: kestav-onefile {command} "), result.stdout)
        result = run([ARGS.tool, "--help"])
        self.assertEqual(result.status, 0)
        for command in ["pack", "attach", "payload", "list", "verify", "extract"]:
            self.assertIn(f"  {command} ", result.stdout)

    def test_every_option_in_the_help_is_parsed_and_in_the_usage(self):
        # Each option the help describes is known to the parser (a missing
        # argument is the complaint, never an unknown option), and the usage
        # lines name it too.
        for command in ["pack", "attach", "payload", "list", "verify", "extract"]:
            text = run([ARGS.tool, command, "--help"]).stdout
            usage, rest = text.split("\n\n", 1)
            described = re.findall(r"^  (?:-\w, )?(--[\w-]+)", rest, re.M)
            self.assertTrue(described or command in ("list", "verify"), text)
            for option in described:
                with self.subTest(command=command, option=option):
                    # The usage names these two by their short forms.
                    spelled = {"--output": "-o ", "--directory": "-C "}.get(option, option)
                    self.assertIn(spelled, usage)
                    result = run([ARGS.tool, command, option, "x"])
                    self.assertEqual(result.status, 2, result)
                    self.assertNotIn("unknown option", result.stderr)

    def test_version(self):
        result = run([ARGS.tool, "--version"])
        self.assertEqual((result.status, result.stdout), (0, "kestav-onefile 1.3.0.0\n"))


class Signing(unittest.TestCase):
    """osslsigncode signs the output with a throw-away certificate and
    verifies it; a signed stub's certificate is dropped when packing."""

    def test_sign_verify_and_repack_a_signed_file(self):
        work = scratch()
        try:
            key, cert, made = signing_certificate(work)
            self.assertEqual(made.status, 0, made)
            out = os.path.join(work, "app.exe")
            self.assertEqual(run([ARGS.tool, "pack", ARGS.app, "-o", out, "--stub", ARGS.stub, "--fast"]).status, 0)
            signed = os.path.join(work, "signed.exe")
            sign_and_check(self, out, signed, key, cert)
            result = run([ARGS.tool, "verify", signed])
            self.assertEqual(result.status, 0, result)

            # Packing with the signed file as the stub drops its certificate
            # and keeps everything else; the result can be signed again.
            repacked = os.path.join(work, "repacked.exe")
            result = run([ARGS.tool, "pack", ARGS.app, "-o", repacked, "--stub", signed, "--level", "5"])
            self.assertEqual(result.status, 0, result)
            resource = os.path.join(work, "r.bin")
            open(resource, "wb").write(payload_resource(repacked))
            checked = run([sys.executable, ARGS.checker, signed, repacked, resource])
            self.assertEqual(checked.status, 0, checked)
            self.assertLess(os.path.getsize(repacked), os.path.getsize(signed) + 4096)
            resigned = os.path.join(work, "resigned.exe")
            self.assertEqual(run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-in", repacked,
                                  "-out", resigned]).status, 0)
            self.assertEqual(run(["osslsigncode", "verify", "-CAfile", cert, "-in", resigned]).status, 0)
        finally:
            shutil.rmtree(work)


class Attach(unittest.TestCase):
    def test_any_bytes_including_none(self):
        work = scratch()
        try:
            for size in (0, 1, 12345):
                resource = os.path.join(work, f"r{size}.bin")
                open(resource, "wb").write(os.urandom(size))
                out = os.path.join(work, f"o{size}.exe")
                result = run([ARGS.tool, "attach", ARGS.stub, resource, "-o", out])
                self.assertEqual(result.status, 0, result)
                checked = run([sys.executable, ARGS.checker, ARGS.stub, out, resource])
                self.assertEqual(checked.status, 0, checked)
                # Not a payload: verify says so, with status 1.
                self.assertEqual(run([ARGS.tool, "verify", out]).status, 1)
        finally:
            shutil.rmtree(work)


if __name__ == "__main__":
    ARGS = arguments()
    unittest.main(argv=[sys.argv[0], "-v"])
