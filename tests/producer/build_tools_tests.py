"""The packer inside real builds: GNU Make and Ninja reading its dependency
file directly, and kestav_add_onefile() under CMake's Ninja and Unix
Makefiles generators. In each, a build after a build packs nothing; a file
of APP_DIR touched, added or removed, the stub and the packer itself each
pack exactly once, with names that every reader spells differently among
the files. Then every option of kestav_add_onefile(), read back from the
output it packs, and the mistakes it refuses at configure time."""
import argparse
import os
import shutil
import subprocess
import sys
import time
import unittest

import pefile

from signing_tests import PASSWORD, make_keys, verifies

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from bitmap_files import write_bitmap  # noqa: E402
from e2e_common import run, scratch  # noqa: E402

# The names that the readers unescape differently: Make's '$' and '#',
# Ninja's '$', Make's '%' in a target, a space, a name that is not ASCII.
NAMES = ["a$b.txt", "a#b.txt", "a b.txt", "ä.txt", "a%b.txt"]


def arguments():
    parser = argparse.ArgumentParser()
    for name in ("--tool", "--stub", "--app", "--cmake", "--config", "--config-version", "--icons"):
        parser.add_argument(name, required=True)
    return parser.parse_args()


def packed_names(exe):
    listing = run([ARGS.tool, "list", exe]).stdout
    return {line.split("\t")[1] for line in listing.splitlines() if "\t" in line}


class Work(unittest.TestCase):
    """A scratch folder with a prefix of its own (a copy of the packer and
    the stub, so that touching them disturbs no other test, and the CMake
    package) and an application folder whose path needs escaping too."""

    APP = "app #1"

    def setUp(self):
        self.work = scratch()
        self.prefix = os.path.join(self.work, "prefix")
        for source, place in ((ARGS.tool, "bin"), (ARGS.stub, "share/kestav-onefile"),
                              (ARGS.config, "lib/cmake/KestavOnefile"),
                              (ARGS.config_version, "lib/cmake/KestavOnefile")):
            os.makedirs(os.path.join(self.prefix, place), exist_ok=True)
            shutil.copy2(source, os.path.join(self.prefix, place))
        self.tool = os.path.join(self.prefix, "bin", os.path.basename(ARGS.tool))
        self.stub = os.path.join(self.prefix, "share/kestav-onefile", os.path.basename(ARGS.stub))
        self.app = os.path.join(self.work, self.APP)
        os.makedirs(os.path.join(self.app, "data"))
        shutil.copy2(os.path.join(ARGS.app, "hello.exe"), self.app)
        for name in NAMES:
            self.put(os.path.join("data", name))

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def put(self, relative, content=b"x"):
        path = os.path.join(self.app, relative)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def age_everything(self):
        """Every input made older than any output, so that one changed now is newer."""
        old = time.time() - 1000
        for directory, _, names in os.walk(self.work):
            for path in [directory] + [os.path.join(directory, n) for n in names]:
                os.utime(path, (old, old), follow_symlinks=False)

    def assert_packs_exactly_when_an_input_changes(self, build, output):
        """`build` (a command) makes `output`; it packs once after each change
        of an input and never when nothing changed."""
        def build_once(what):
            result = run(build)
            self.assertEqual(result.status, 0, f"{what}: {result}")
            return os.stat(output).st_ino  # every pack writes a new file

        def assert_packs_once(what, change):
            # The file system stamps times from a clock that moves in ticks
            # of some milliseconds: a change in the tick of the last pack
            # would look no newer than the output.
            time.sleep(0.02)
            change()
            before = os.stat(output).st_ino
            packed = build_once(what)
            self.assertNotEqual(packed, before, f"{what}: not packed again")
            self.assertEqual(build_once(what + ", built again"), packed, f"{what}: packed a second time")

        self.age_everything()
        first = build_once("the first build")
        self.assertEqual(packed_names(output), {"hello.exe"} | {"data\\" + n for n in NAMES})
        self.assertEqual(build_once("a build with nothing changed"), first, "a build with nothing changed packed")
        for name in NAMES:
            assert_packs_once(f"data/{name} touched", lambda: os.utime(os.path.join(self.app, "data", name)))
        added = os.path.join(self.app, "data", "new $#% file.txt")
        assert_packs_once("a file added", lambda: self.put(added))
        self.assertIn("data\\new $#% file.txt", packed_names(output))
        assert_packs_once("a file removed", lambda: os.remove(added))
        self.assertNotIn("data\\new $#% file.txt", packed_names(output))
        for path in (self.stub, self.tool):
            assert_packs_once(f"{os.path.basename(path)} touched", lambda: os.utime(path))


def build_file_word(word):
    """A word of a command in a Makefile or build.ninja: quoted for the shell,
    '$' doubled as both read it."""
    return "'" + word.replace("'", "'\\''").replace("$", "$$") + "'"


class ReadDirectly(Work):
    """Make and Ninja read the packer's dependency file themselves."""

    APP = "app:#1 $x"

    def pack_command(self, output):
        return [self.tool, "pack", self.app, "-o", output, "--fast", "--quiet", "--depfile", "out.d"]

    def test_make(self):
        # The output's own name needs escaping as a target: '%' would make a
        # pattern rule. (Make takes no such target for its default goal.)
        with open(os.path.join(self.work, "Makefile"), "w") as f:
            f.write("out\\%1.exe:\n\t" + " ".join(build_file_word(w) for w in self.pack_command("out%1.exe")) +
                    "\n-include out.d\n")
        self.assert_packs_exactly_when_an_input_changes(["make", "-s", "-C", self.work, "out%1.exe"],
                                                        os.path.join(self.work, "out%1.exe"))

    def test_ninja(self):
        command = " ".join(build_file_word(w) for w in self.pack_command("out$1.exe"))
        with open(os.path.join(self.work, "build.ninja"), "w") as f:
            f.write(f"rule pack\n  command = {command}\n  depfile = out.d\n  deps = gcc\n"
                    "build out$$1.exe: pack\n")
        self.assert_packs_exactly_when_an_input_changes(["ninja", "-C", self.work],
                                                        os.path.join(self.work, "out$1.exe"))


class CMakeWork(Work):
    """A project (no compiler: LANGUAGES NONE) that packs the folder with kestav_add_onefile()."""

    def configure(self, calls, generator="Ninja", definitions=()):
        source, build = os.path.join(self.work, "src"), os.path.join(self.work, "build")
        os.makedirs(source, exist_ok=True)
        with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
            f.write("cmake_minimum_required(VERSION 3.20)\nproject(pack_only NONE)\n"
                    "find_package(KestavOnefile REQUIRED)\n" + calls + "\n")
        shutil.rmtree(build, ignore_errors=True)
        return run([ARGS.cmake, "-S", source, "-B", build, "-G", generator,
                    "-DCMAKE_PREFIX_PATH=" + self.prefix, "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF",
                    "-DAPP=" + self.app] + [f"-D{d}" for d in definitions]), build

    def build(self, build):
        return [ARGS.cmake, "--build", build]


class CMakeProject(CMakeWork):
    CALL = 'kestav_add_onefile(TARGET packed APP_DIR "${APP}" MAIN hello.exe OUTPUT out.exe ${OPTIONS})'

    def packs_with(self, generator):
        configured, build = self.configure(self.CALL, generator, ["OPTIONS=FAST"])
        self.assertEqual(configured.status, 0, configured)
        output = os.path.join(build, "out.exe")
        self.assert_packs_exactly_when_an_input_changes(self.build(build), output)
        # Other options: packed once more, with them.
        before = os.stat(output).st_ino
        time.sleep(0.02)  # the Makefile written after the tick of the last pack
        reconfigured = run([ARGS.cmake, "-DOPTIONS=FAST;EXCLUDE;data/a b.txt", build])
        self.assertEqual(reconfigured.status, 0, reconfigured)
        self.assertEqual(run(self.build(build)).status, 0)
        packed = os.stat(output).st_ino
        self.assertNotEqual(packed, before, "changed options did not pack again")
        self.assertNotIn("data\\a b.txt", packed_names(output))
        self.assertEqual(run(self.build(build)).status, 0)
        self.assertEqual(os.stat(output).st_ino, packed, "changed options packed a second time")

    def test_ninja(self):
        self.packs_with("Ninja")

    def test_unix_makefiles(self):
        self.packs_with("Unix Makefiles")


class CMakeOptions(CMakeWork):
    """Each keyword of kestav_add_onefile() reaches the packer: read back from
    what it packs (or, where the output cannot show it, from the command)."""

    def test_every_option_reaches_the_output(self):
        icon = os.path.join(self.work, "app.ico")
        self.assertEqual(run([sys.executable, ARGS.icons, icon, "1", "16", "32", "48"]).status, 0)
        self.put("data/build.log")
        self.put("data/compressible.txt", b"kestav " * 200000)
        calls = """
kestav_add_onefile(TARGET look APP_DIR "${APP}" OUTPUT look.exe WINDOWS ICON "${ICON}" SPLASH "${SPLASH}"
                   VERSION_INFO "FileDescription=Packed hello" ProductVersion=2.5.0.1
                   EXECUTION_LEVEL requireAdministrator LEVEL 19 THREADS 2 EXCLUDE "**/*.log")
kestav_add_onefile(TARGET console APP_DIR "${APP}" OUTPUT console.exe CONSOLE FAST NO_CHECKSUM CACHE ARGV0 child)
kestav_add_onefile(TARGET on_demand APP_DIR "${APP}" OUTPUT on-demand.exe FAST EXCLUDE_FROM_ALL)
# Names spelt like keywords, where they cannot be taken for one.
add_custom_target(MAKE_DATA)
kestav_add_onefile(TARGET spelt APP_DIR "${APP}" OUTPUT spelt.exe FAST DEPENDS MAKE_DATA EXCLUDE ./DATA_DIR)
"""
        splash = os.path.join(self.work, "splash.bmp")
        write_bitmap(splash, 3, 2, 24, (1, 2, 3))
        configured, build = self.configure(calls, definitions=["ICON=" + icon, "SPLASH=" + splash])
        self.assertEqual(configured.status, 0, configured)
        built = run(self.build(build))
        self.assertEqual(built.status, 0, built)
        look, console = os.path.join(build, "look.exe"), os.path.join(build, "console.exe")
        on_demand = os.path.join(build, "on-demand.exe")
        self.assertFalse(os.path.exists(on_demand), "EXCLUDE_FROM_ALL: packed by a plain build")
        self.assertEqual(run(self.build(build) + ["--target", "on_demand"]).status, 0)
        self.assertTrue(os.path.exists(on_demand), "EXCLUDE_FROM_ALL: not packed when asked for")

        pe = pefile.PE(look)
        self.assertEqual(pe.OPTIONAL_HEADER.Subsystem, 2)  # WINDOWS
        strings = {k.decode(): v.decode() for info in pe.FileInfo[0] if info.Key == b"StringFileInfo"
                   for table in info.StringTable for k, v in table.entries.items()}
        self.assertEqual((strings["FileDescription"], strings["ProductVersion"]), ("Packed hello", "2.5.0.1"))
        resources = {t.id: t for t in pe.DIRECTORY_ENTRY_RESOURCE.entries}
        icons = resources[3].directory.entries  # RT_ICON: one per image of ICON
        self.assertEqual(len(icons), 3)
        self.assertIn(29, [entry.id for entry in resources[10].directory.entries])  # SPLASH: its record
        manifest = resources[24].directory.entries[0].directory.entries[0].data.struct
        self.assertIn(b'level="requireAdministrator"', pe.get_data(manifest.OffsetToData, manifest.Size))
        self.assertNotIn("data\\build.log", packed_names(look))  # EXCLUDE
        self.assertIn("data\\build.log", packed_names(console))
        # LEVEL 19 against FAST: the same files in fewer bytes.
        self.assertLess(os.path.getsize(look), os.path.getsize(console))
        commands = run(["ninja", "-C", build, "-t", "commands", "look"]).stdout
        self.assertIn("--level 19 --threads 2", commands)  # the output is the same for any THREADS

        self.assertEqual(pefile.PE(console).OPTIONAL_HEADER.Subsystem, 3)  # CONSOLE
        self.assertIn("no content checksum", run([ARGS.tool, "verify", console]).stdout)  # NO_CHECKSUM
        listing = run([ARGS.tool, "list", console]).stdout
        self.assertIn("mode: cached in", listing)  # CACHE
        self.assertIn("\nargv0: child", listing)  # ARGV0
        self.assertNotIn("argv0:", run([ARGS.tool, "list", look]).stdout)

    def test_signing_keywords_reach_the_output(self):
        keys = make_keys(self.work)
        password_file = os.path.join(self.work, "password.txt")
        with open(password_file, "w") as f:
            f.write(PASSWORD)
        calls = """
kestav_add_onefile(TARGET with_key APP_DIR "${APP}" OUTPUT with-key.exe FAST SIGN_PKCS12 "${KEY}"
                   SIGN_PASSWORD_ENV KESTAV_TEST_PASSWORD SIGN_NAME "Packed hello" SIGN_URL https://example.org/
                   NO_SIGN_INNER)
kestav_add_onefile(TARGET with_file APP_DIR "${APP}" OUTPUT with-file.exe FAST SIGN_PKCS12 "${KEY}"
                   SIGN_PASSWORD_FILE "${PASSWORD_FILE}")
kestav_add_onefile(TARGET with_command APP_DIR "${APP}" OUTPUT with-command.exe FAST
                   SIGN_COMMAND "osslsigncode sign -pkcs12 '${KEY}' -readpass '${PASSWORD_FILE}' -in {in} -out {out} >&2")
kestav_add_onefile(TARGET stamped APP_DIR "${APP}" OUTPUT stamped.exe FAST EXCLUDE_FROM_ALL SIGN_PKCS12 "${KEY}"
                   SIGN_PASSWORD_ENV KESTAV_TEST_PASSWORD SIGN_TIMESTAMP http://127.0.0.1:9/)
"""
        configured, build = self.configure(calls, definitions=["KEY=" + keys["signer.pfx"],
                                                               "PASSWORD_FILE=" + password_file])
        self.assertEqual(configured.status, 0, configured)
        self.assertNotIn(PASSWORD, open(os.path.join(build, "build.ninja")).read())
        built = run(self.build(build), env=dict(os.environ, KESTAV_TEST_PASSWORD=PASSWORD))
        self.assertEqual(built.status, 0, built)
        # (output, what list shows for hello.exe)
        for name, inner in (("with-key.exe", "unsigned"), ("with-file.exe", "signed"), ("with-command.exe", "signed")):
            with self.subTest(output=name):
                output = os.path.join(build, name)
                self.assertTrue(verifies(output, keys["ca.pem"]))
                listing = run([ARGS.tool, "list", output]).stdout
                self.assertIn("\thello.exe\t" + inner + "\n", listing)
        shown = run(["osslsigncode", "verify", "-CAfile", keys["ca.pem"], "-in", os.path.join(build, "with-key.exe")])
        self.assertIn("Packed hello", shown.stdout)
        self.assertIn("https://example.org/", shown.stdout)
        commands = run(["ninja", "-C", build, "-t", "commands", "stamped"]).stdout
        self.assertIn("--sign-timestamp http://127.0.0.1:9/", commands)

    def test_mistakes_stop_the_configure_step_naming_them(self):
        cases = [
            ("VERSION_INFO ProductName=X EXECUTON_LEVEL requireAdministrator", "unknown keyword 'EXECUTON_LEVEL'"),
            ("EXCLUDE *.pdb NO_CHEKSUM", "unknown keyword 'NO_CHEKSUM' after EXCLUDE"),
            ("DEPENDS NO_SUCH_TARGET", "unknown keyword 'NO_SUCH_TARGET' after DEPENDS"),
            ("COMPRESSION 9", "unknown keyword 'COMPRESSION'"),
            ("LEVEL", "LEVEL needs a value"),
            ("ICON EXCLUDE *.pdb", "ICON needs a value"),
            ("SPLASH", "SPLASH needs a value"),
            ("LEVEL fast", "LEVEL takes a whole number, not 'fast'"),
            ("FAST LEVEL 3", "FAST and LEVEL exclude each other"),
            ("CONSOLE WINDOWS", "CONSOLE and WINDOWS exclude each other"),
            ("EXECUTION_LEVEL admin", "EXECUTION_LEVEL takes asInvoker, highestAvailable or requireAdministrator"),
            ("ARGV0 self", "ARGV0 takes launcher or child, not 'self'"),
            ("SIGN_PKCS12", "SIGN_PKCS12 needs a value"),
            ("SIGN_PKCS12 k.pfx", "SIGN_PKCS12 needs SIGN_PASSWORD_ENV var or SIGN_PASSWORD_FILE file"),
            ("SIGN_PKCS12 k.pfx SIGN_PASSWORD_ENV V SIGN_COMMAND x{in}", "SIGN_PKCS12 and SIGN_COMMAND exclude each other"),
            ("SIGN_PKCS12 k.pfx SIGN_PASSWORD_ENV V SIGN_PASSWORD_FILE p",
             "SIGN_PASSWORD_ENV and SIGN_PASSWORD_FILE exclude each other"),
            ("SIGN_COMMAND \"sign {in}\" SIGN_TIMESTAMP http://127.0.0.1:9/", "SIGN_TIMESTAMP is for SIGN_PKCS12"),
            ("SIGN_COMMAND signit", "SIGN_COMMAND must name the file to sign as {in}, not 'signit'"),
            ("NO_SIGN_INNER", "NO_SIGN_INNER needs SIGN_PKCS12 or SIGN_COMMAND"),
            # Version values the packer would refuse when the target is built.
            ("VERSION_INFO FileVersion=1.2", "VERSION_INFO FileVersion=1.2 is not four numbers from 0 to 65535"),
            ("VERSION_INFO ProductVersion=1.2.3.65536",
             "VERSION_INFO ProductVersion=1.2.3.65536 is not four numbers from 0 to 65535"),
            ("VERSION_INFO FileVersion=1.2.3.4-rc1", "VERSION_INFO FileVersion=1.2.3.4-rc1 is not four numbers"),
            ("VERSION_INFO FileVersion=1.2.3.000001", "VERSION_INFO FileVersion=1.2.3.000001 is not four numbers"),
            ("VERSION_INFO FileVersion=1..2.3", "VERSION_INFO FileVersion=1..2.3 is not four numbers"),
            ("VERSION_INFO Version=1.2.3.4", "VERSION_INFO has no key 'Version' (known: CompanyName,"),
            ("VERSION_INFO ProductName=A ProductName=B", "VERSION_INFO ProductName given twice"),
        ]
        for words, message in cases:
            configured, _ = self.configure(f'kestav_add_onefile(TARGET packed APP_DIR "${{APP}}" {words})')
            self.assertNotEqual(configured.status, 0, words)
            self.assertIn("kestav_add_onefile: " + message, " ".join(configured.stderr.split()), words)

    def test_version_values_the_packer_takes_configure(self):
        # The packer's own bounds: 0 and 65535, up to five digits with leading zeros.
        for value in ("0.0.0.0", "65535.65535.65535.65535", "00001.2.3.4"):
            configured, build = self.configure('kestav_add_onefile(TARGET packed APP_DIR "${APP}" OUTPUT out.exe FAST '
                                               f'VERSION_INFO FileVersion={value} ProductVersion={value})')
            self.assertEqual(configured.status, 0, f"{value}: {configured}")
            built = run(self.build(build))
            self.assertEqual(built.status, 0, f"{value}: the packer refused what the configure step took: {built}")


if __name__ == "__main__":
    ARGS = arguments()
    unittest.main(argv=[sys.argv[0], "-v"])
