#!/usr/bin/env python3
"""What pack guards against before it writes: outputs that would replace an input (each
refused before any work, every input left byte for byte), DLLs that the packed program
would not find, an execution level below the program's own, a cached program that asks
to run elevated (it extracts on every elevated start), a stub that is no launcher stub;
and what it promises of its bytes: the same for every --threads value, and the cached
mode the same through payload and attach --cache as through pack --cache.

    pack_safety_tests.py --tool T --stub S --app A --checker C --apps APPS
"""
import hashlib
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import import_pe  # noqa: E402
from e2e_common import arguments, run, scratch  # noqa: E402

ARGS = None


def snapshot(*roots):
    """Every file below (or at) `roots`: {path: sha256}."""
    found = {}
    for root in roots:
        paths = [root] if os.path.isfile(root) else [os.path.join(d, n) for d, _, ns in os.walk(root) for n in ns]
        for path in paths:
            with open(path, "rb") as f:
                found[path] = hashlib.sha256(f.read()).hexdigest()
    return found


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Outputs(unittest.TestCase):
    """An output that is, or would replace, an input is refused before any work, with
    both paths named, and leaves every input as it was."""

    def setUp(self):
        self.work = scratch()
        self.app = os.path.join(self.work, "app")
        shutil.copytree(ARGS.app, self.app)
        self.stub = os.path.join(self.work, "stub.exe")
        shutil.copy(ARGS.stub, self.stub)
        self.icon = os.path.join(self.work, "app.ico")
        shutil.copy(os.path.join(ARGS.apps, "console_tool.ico"), self.icon)

    def tearDown(self):
        shutil.rmtree(self.work)

    def pack(self, output, *extra):
        return run([ARGS.tool, "pack", self.app, "-o", output, "--main", "hello.exe", "--stub", self.stub,
                    "--icon", self.icon, "--fast"] + list(extra))

    def test_each_refused_output_leaves_every_input(self):
        message = os.path.join(self.app, "data", "message.txt")
        os.symlink(message, os.path.join(self.work, "link.txt"))
        os.link(os.path.join(self.app, "greeting.dll"), os.path.join(self.work, "hard.dll"))
        cases = [
            (message, message, "a file of the application folder"),
            (os.path.join(self.app, ".", "data", "message.txt"), message, "a file of the application folder"),
            (os.path.join(self.app, "..", "app", "data", "message.txt"), message, "a file of the application folder"),
            (os.path.join(self.work, "link.txt"), message, "a file of the application folder"),
            (os.path.join(self.app, "hello.exe"), os.path.join(self.app, "hello.exe"), "application folder"),
            (os.path.join(self.work, "hard.dll"), os.path.join(self.app, "greeting.dll"), "application folder"),
            (self.stub, self.stub, "is the stub"),
            (self.icon, self.icon, "is the --icon file"),
            (self.app, self.app, "is a directory"),
            (os.path.join(self.app, "data"), os.path.join(self.app, "data"), "is a directory"),
        ]
        inputs = snapshot(self.app, self.stub, self.icon)
        for output, named, reason in cases:
            with self.subTest(output=os.path.relpath(output, self.work)):
                result = self.pack(output)
                self.assertEqual(result.status, 2, result)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result)
                self.assertTrue(lines[0].startswith(f"kestav-onefile: -o {output}: "), lines)
                self.assertIn(named, lines[0])
                self.assertIn(reason, lines[0])
                self.assertEqual(snapshot(self.app, self.stub, self.icon), inputs)
                self.assertEqual([n for n in os.listdir(self.work) if ".tmp" in n], [])

    def test_a_dependency_file_over_an_input_or_the_output_is_refused(self):
        out = os.path.join(self.work, "out.exe")
        inputs = snapshot(self.app, self.stub, self.icon)
        for depfile, reason in ((os.path.join(self.app, "data", "message.txt"), "a file of the application folder"),
                                (out, "also the output of -o")):
            with self.subTest(depfile=depfile):
                result = self.pack(out, "--depfile", depfile)
                self.assertEqual(result.status, 2, result)
                self.assertIn(f"--depfile {depfile}: ", result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertEqual(snapshot(self.app, self.stub, self.icon), inputs)
                self.assertFalse(os.path.exists(out))

    def test_a_packed_program_of_the_application_is_no_earlier_output(self):
        # The application carries a packed tool of its own: naming it as the
        # output would replace it, as it would any other file of the folder.
        helper = os.path.join(self.app, "helper.exe")
        result = run([ARGS.tool, "pack", os.path.join(ARGS.apps, "plain_tool"), "-o", helper, "--stub", self.stub,
                      "--fast", "--quiet"])
        self.assertEqual(result.status, 0, result)
        inputs = snapshot(self.app, self.stub, self.icon)
        result = self.pack(helper)
        self.assertEqual(result.status, 2, result)
        self.assertIn(f"-o {helper}: is a packed program of the application folder", result.stderr)
        self.assertEqual(snapshot(self.app, self.stub, self.icon), inputs)

    def test_a_new_output_inside_the_folder_is_written_and_left_out_the_next_time(self):
        out = os.path.join(self.app, "packed.exe")
        first = self.pack(out)
        self.assertEqual(first.status, 0, first)
        again = self.pack(out)
        self.assertEqual(again.status, 0, again)
        self.assertIn("packed.exe: written by this run (packed.exe), not packed into it", again.stderr)
        listed = run([ARGS.tool, "list", out]).stdout
        self.assertNotIn("packed.exe", listed)


class Threads(unittest.TestCase):
    def test_every_thread_count_gives_the_same_bytes(self):
        work = scratch()
        try:
            app = os.path.join(work, "app")
            os.makedirs(os.path.join(app, "data"))
            shutil.copy(os.path.join(ARGS.app, "hello.exe"), app)
            # 26 MiB of compressible bytes: several of the compressor's 8 MiB jobs.
            for index in range(13):
                with open(os.path.join(app, "data", f"part{index:02d}.txt"), "wb") as f:
                    f.write(b"".join(b"%d %d %d\n" % (index, i, i * i % 99991) for i in range(150000)))
            digests = set()
            for threads in (["--threads", "1"], ["--threads", "6"], [], ["--threads", "6"]):
                out = os.path.join(work, "out.exe")
                result = run([ARGS.tool, "pack", app, "-o", out, "--stub", ARGS.stub, "--level", "3", "--quiet"]
                             + threads)
                self.assertEqual(result.status, 0, result)
                digests.add(digest(out))
            self.assertEqual(len(digests), 1, "the bytes depend on --threads or on the run")
        finally:
            shutil.rmtree(work)


class DllWarnings(unittest.TestCase):
    """One warning for each DLL that the packed program would not find, naming who needs it, and only then."""

    def test_the_table_of_folders(self):
        missing = "{dll}, {verb} {importers}, is neither {where} nor a Windows system DLL; {effect}"
        start = "Windows will not start the program (0xC0000135)"
        call = "the program fails when it first calls into it"
        redistributable = ("{dll}, {verb} {importers}, comes with the Microsoft Visual C++ Redistributable: it "
                           "must be installed on the target computer or packed beside the program ({where})")
        five = {f"d{index}.dll": import_pe.program(["KERNEL32.dll", "libgcc_s_seh-1.dll"], dll=True)
                for index in range(1, 6)}
        cases = [
            ("a missing DLL", {"app.exe": import_pe.program(["KERNEL32.dll", "libstdc++-6.dll"])},
             [(missing, "libstdc++-6.dll", "imported by", "{app}/app.exe", start)]),
            ("the DLL beside it, in any letter case", {
                "app.exe": import_pe.program(["kernel32.dll", "LibFoo.DLL"]),
                "libfoo.dll": import_pe.program(["KERNEL32.dll"], dll=True)}, []),
            ("system DLLs and API sets only", {
                "app.exe": import_pe.program(["KERNEL32.dll", "USER32.dll", "msvcrt.dll", "ucrtbase.dll",
                                              "api-ms-win-crt-runtime-l1-1-0.dll", "ext-ms-win-ntuser-l1-1-0.dll"],
                                             ["SHELL32.dll"])}, []),
            ("a missing delay-loaded DLL", {"app.exe": import_pe.program(["KERNEL32.dll"], ["helper.dll"])},
             [(missing, "helper.dll", "delay-loaded by", "{app}/app.exe", call)]),
            ("a packed DLL's own missing import", {
                "bin/app.exe": import_pe.program(["KERNEL32.dll", "present.dll"]),
                "bin/present.dll": import_pe.program(["absent.dll", "KERNEL32.dll"], dll=True)},
             [(missing, "absent.dll", "imported by", "{app}/bin/present.dll", start)]),
            ("a DLL in another directory than the program's", {
                "bin/app.exe": import_pe.program(["elsewhere.dll"]),
                "elsewhere.dll": import_pe.program([], dll=True)},
             [(missing, "elsewhere.dll", "imported by", "{app}/bin/app.exe", start)]),
            ("one line for a DLL that several files import, the program first, any letter case", {
                "app.exe": import_pe.program(["zlib1.dll", "a.dll"], ["b.dll"]),
                "a.dll": import_pe.program(["ZLIB1.DLL"], dll=True),
                "b.dll": import_pe.program(["zlib1.dll"], dll=True)},
             [(missing, "zlib1.dll", "imported by", "{app}/app.exe, {app}/a.dll and {app}/b.dll", start)]),
            ("imported by one and delay-loaded by another: the program does not start", {
                "app.exe": import_pe.program(["a.dll"], ["late.dll"]),
                "a.dll": import_pe.program(["late.dll"], dll=True)},
             [(missing, "late.dll", "imported by", "{app}/app.exe and {app}/a.dll", start)]),
            ("the first three importers named, then how many more", dict(five, **{
                "app.exe": import_pe.program([f"d{index}.dll" for index in range(1, 6)])}),
             [(missing, "libgcc_s_seh-1.dll", "imported by",
               "{app}/d1.dll, {app}/d2.dll, {app}/d3.dll and 2 more files", start)]),
            ("Visual C++ runtimes: installed on the target or packed, never 'will not start'", {
                "app.exe": import_pe.program(["VCRUNTIME140.dll", "MSVCP140.dll", "a.dll"], ["VCOMP140.DLL"]),
                "a.dll": import_pe.program(["vcruntime140_1.dll", "concrt140.dll", "MSVCP140.dll"], dll=True)},
             [(redistributable, "VCRUNTIME140.dll", "imported by", "{app}/app.exe", None),
              (redistributable, "MSVCP140.dll", "imported by", "{app}/app.exe and {app}/a.dll", None),
              (redistributable, "VCOMP140.DLL", "delay-loaded by", "{app}/app.exe", None),
              (redistributable, "vcruntime140_1.dll", "imported by", "{app}/a.dll", None),
              (redistributable, "concrt140.dll", "imported by", "{app}/a.dll", None)]),
        ]
        for what, files, expected in cases:
            with self.subTest(what):
                work = scratch()
                try:
                    app = os.path.join(work, "app")
                    for relative, content in files.items():
                        os.makedirs(os.path.dirname(os.path.join(app, relative)), exist_ok=True)
                        with open(os.path.join(app, relative), "wb") as f:
                            f.write(content)
                    main = [name for name in files if name.endswith(".exe")][0]
                    result = run([ARGS.tool, "pack", app, "-o", os.path.join(work, "out.exe"), "--main", main,
                                  "--stub", ARGS.stub, "--fast", "--quiet"])
                    self.assertEqual(result.status, 0, result)
                    where = "in bin/ of " + app if main.startswith("bin/") else "at the top of " + app
                    wanted = ["warning: " + template.format(dll=dll, verb=verb, importers=importers.format(app=app),
                                                            where=where, effect=effect)
                              for template, dll, verb, importers, effect in expected]
                    self.assertEqual(result.stderr.splitlines(), wanted, result)
                finally:
                    shutil.rmtree(work)


class ExecutionLevel(unittest.TestCase):
    def test_a_level_below_the_programs_own_is_named_with_both(self):
        work = scratch()
        try:
            app = os.path.join(ARGS.apps, "gui_app")  # its manifest asks for highestAvailable
            for level, warned in (("asInvoker", True), ("highestAvailable", False), ("requireAdministrator", False)):
                with self.subTest(level=level):
                    result = run([ARGS.tool, "pack", app, "-o", os.path.join(work, "out.exe"), "--stub", ARGS.stub,
                                  "--fast", "--quiet", "--execution-level", level])
                    self.assertEqual(result.status, 0, result)
                    warning = (f"warning: --execution-level {level} is lower than the highestAvailable that "
                               f"{os.path.join(app, 'gui_app.exe')}'s manifest asks for")
                    self.assertEqual(warning in result.stderr, warned, result)
        finally:
            shutil.rmtree(work)


    def test_a_cached_program_that_asks_to_run_elevated_is_warned_of_extracting_every_time(self):
        work = scratch()
        try:
            gui = os.path.join(ARGS.apps, "gui_app")  # its manifest asks for highestAvailable
            manifest = f"highestAvailable ({os.path.join(gui, 'gui_app.exe')}'s manifest)"
            resource = os.path.join(work, "payload.bin")
            self.assertEqual(run([ARGS.tool, "payload", ARGS.app, "-o", resource, "--fast"]).status, 0)
            out = os.path.join(work, "out.exe")
            pack = [ARGS.tool, "pack", "-o", out, "--stub", ARGS.stub, "--fast", "--quiet"]
            attach = [ARGS.tool, "attach", ARGS.stub, resource, "-o", out]
            for command, warned in (
                    (pack + [gui, "--cache"], manifest),
                    (pack + [ARGS.app, "--cache", "--execution-level", "requireAdministrator"],
                     "requireAdministrator (--execution-level)"),
                    (pack + [ARGS.app, "--cache", "--execution-level", "highestAvailable"],
                     "highestAvailable (--execution-level)"),
                    (attach + ["--cache", "--execution-level", "requireAdministrator"],
                     "requireAdministrator (--execution-level)"),
                    (pack + [gui, "--cache", "--execution-level", "asInvoker"], None),
                    (pack + [ARGS.app, "--cache"], None),
                    (pack + [gui], None),
                    (pack + [ARGS.app, "--execution-level", "requireAdministrator"], None)):
                with self.subTest(command=command[3:]):
                    result = run(command)
                    self.assertEqual(result.status, 0, result)
                    lines = [line for line in result.stderr.splitlines() if "every elevated start" in line]
                    expected = [] if warned is None else [
                        f"warning: --cache with {warned}: such a program extracts afresh on every elevated start, "
                        "since it never runs elevated from a cache directory that unelevated programs can change"]
                    self.assertEqual(lines, expected, result)
        finally:
            shutil.rmtree(work)


class StubAndCache(unittest.TestCase):
    def setUp(self):
        self.work = scratch()

    def tearDown(self):
        shutil.rmtree(self.work)

    def test_only_a_launcher_stub_is_taken(self):
        other = os.path.join(ARGS.apps, "plain_tool", "plain_tool.exe")
        out = os.path.join(self.work, "out.exe")
        result = run([ARGS.tool, "pack", ARGS.app, "-o", out, "--stub", other])
        self.assertEqual(result.status, 2, result)
        self.assertEqual(result.stderr, f"kestav-onefile: {other}: not a launcher stub: it lacks the launcher's "
                         "message \"Error, couldn't find attached data header.\", which every stub of this packer "
                         "holds; give the kestav-launcher.exe that was built or installed with it\n")
        self.assertFalse(os.path.exists(out))

    def test_payload_and_attach_cache_give_what_pack_cache_gives(self):
        resource = os.path.join(self.work, "payload.bin")
        refused = run([ARGS.tool, "payload", ARGS.app, "-o", resource, "--cache"])
        self.assertEqual(refused.status, 2, refused)
        self.assertIn("give --cache to 'kestav-onefile attach", refused.stderr)
        self.assertFalse(os.path.exists(resource))
        self.assertEqual(run([ARGS.tool, "payload", ARGS.app, "-o", resource, "--fast"]).status, 0)
        attached, packed = os.path.join(self.work, "attached.exe"), os.path.join(self.work, "packed.exe")
        result = run([ARGS.tool, "attach", ARGS.stub, resource, "-o", attached, "--cache"])
        self.assertEqual((result.status, result.stderr), (0, ""), result)
        self.assertEqual(run([ARGS.tool, "pack", ARGS.app, "-o", packed, "--stub", ARGS.stub, "--fast", "--cache",
                              "--quiet"]).status, 0)
        self.assertEqual(digest(attached), digest(packed))
        listed = run([ARGS.tool, "list", attached]).stdout.splitlines()
        self.assertRegex(listed[-1], r"^mode: cached in \{LOCAL_APPDATA\}\\kestav-onefile\\hello-[0-9a-f]{16}$")
        self.assertEqual(run([ARGS.tool, "verify", attached]).status, 0)
        # Raw bytes are no payload: attach --cache refuses them.
        raw = os.path.join(self.work, "raw.bin")
        with open(raw, "wb") as f:
            f.write(b"not a payload")
        result = run([ARGS.tool, "attach", ARGS.stub, raw, "-o", attached + "2", "--cache"])
        self.assertEqual(result.status, 2, result)
        self.assertIn("--cache needs a payload resource", result.stderr)


class OutputName(unittest.TestCase):
    """An executable whose name does not end in .exe is written, with one warning line:
    Explorer would not run it."""

    def setUp(self):
        self.work = scratch()
        self.resource = os.path.join(self.work, "payload.bin")
        self.assertEqual(run([ARGS.tool, "payload", ARGS.app, "-o", self.resource, "--fast"]).status, 0)

    def tearDown(self):
        shutil.rmtree(self.work)

    def test_a_name_without_exe_warns_once_and_is_written(self):
        cases = [("myapp", True), ("myapp.ex", True), ("myapp.exe.txt", True), ("exe", True),
                 ("my.exe.d/myapp", True), ("myapp.exe", False), ("MyApp.EXE", False), ("myapp.Exe", False)]
        for name, warns in cases:
            for command in ("pack", "attach"):
                with self.subTest(name=name, command=command):
                    output = os.path.join(self.work, command, name)
                    os.makedirs(os.path.dirname(output), exist_ok=True)
                    if command == "pack":
                        result = run([ARGS.tool, "pack", ARGS.app, "-o", output, "--stub", ARGS.stub, "--fast",
                                      "--quiet"])
                    else:
                        result = run([ARGS.tool, "attach", ARGS.stub, self.resource, "-o", output])
                    self.assertEqual(result.status, 0, result)
                    self.assertEqual(run([ARGS.tool, "verify", output]).status, 0)
                    expected = (f"warning: -o {output}: the name does not end in .exe, so Windows will not run it "
                                f"from Explorer (name it {os.path.basename(output)}.exe)\n") if warns else ""
                    self.assertEqual(result.stderr, expected, result)


if __name__ == "__main__":
    ARGS = arguments(["--apps"])
    unittest.main(argv=[sys.argv[0], "-v"])
