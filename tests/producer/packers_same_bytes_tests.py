#!/usr/bin/env python3
"""Every packer a user can get writes the same executable for the same folder: the
build's Linux packer (dynamic), the static one, the npm package's static one, and the
Windows packer of the build, of the Windows zip and of the npm package, under Wine. The
folders: the example, one with names beyond ASCII in a folder whose own name is beyond
ASCII, the example in cached mode, and one large enough for several compression jobs.
Each packer finds its own stub: the packaged ones the stub inside their package, even
when the folder they are unpacked into has other stubs where a packer also looks.

    packers_same_bytes_tests.py --tool T --static-tool S --windows-tool W --package TGZ
                                --zip ZIP --version V --app A --stub S --other-stub O --wine-run R
"""
import argparse
import filecmp
import os
import random
import shutil
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from e2e_common import make_application, run, scratch  # noqa: E402
from windows_paths import windows_path  # noqa: E402

ARGS = None
WORK = None
LINUX_PACKERS = {}    # name: path
WINDOWS_PACKERS = {}  # name: path, run under Wine
UTF8 = dict(os.environ, LC_ALL="C.UTF-8")  # Wine reads Unix names in the locale's character set


def several_jobs_folder(target):
    """The example and 20 MB of text: more than two of the compressor's 8 MiB jobs."""
    shutil.copytree(ARGS.app, target)
    rng = random.Random(28)
    words = ["".join(rng.choice("abcdefghij") for _ in range(rng.randint(2, 9))) for _ in range(4000)]
    with open(os.path.join(target, "data", "corpus.txt"), "w") as f:
        f.write(" ".join(rng.choice(words) for _ in range(3200000)))
    return target


def found_in(root, name):
    """The one file called `name` below `root`, wherever the package puts it."""
    found = [os.path.join(d, name) for d, _, names in os.walk(root) if name in names]
    assert len(found) == 1, found
    return found[0]


def setUpModule():
    global WORK
    WORK = scratch()
    # Each package unpacked into a folder that also holds another stub, built
    # from the same sources but with other bytes, in each place below it where
    # a packer looks: ../share/kestav-onefile/ and ../windows/bin/ of a packer
    # at its top.
    for name in ("zip", "npm"):
        parent = os.path.join(WORK, name)
        for place in (("share", "kestav-onefile"), ("windows", "bin")):
            os.makedirs(os.path.join(parent, *place))
            shutil.copy(ARGS.other_stub, os.path.join(parent, *place, "kestav-launcher.exe"))
    unzipped = run(["unzip", "-q", ARGS.zip, "-d", os.path.join(WORK, "zip")])
    assert unzipped.status == 0, unzipped
    untarred = run(["tar", "-xzf", ARGS.package, "-C", os.path.join(WORK, "npm")])
    assert untarred.status == 0, untarred
    native = os.path.join(WORK, "npm", "package", "native")
    LINUX_PACKERS.update({"the build's": ARGS.tool, "the static": ARGS.static_tool,
                          "the npm package's": os.path.join(native, "bin", "kestav-onefile")})
    WINDOWS_PACKERS.update({"the build's": ARGS.windows_tool,
                            "the zip's": found_in(os.path.join(WORK, "zip"), "kestav-onefile.exe"),
                            "the npm package's": os.path.join(native, "bin", "kestav-onefile.exe")})


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


class SameBytes(unittest.TestCase):

    def test_every_packer_reports_the_version(self):
        for name, packer in LINUX_PACKERS.items():
            with self.subTest(linux=name):
                self.assertEqual(run([packer, "--version"]).stdout.strip(), f"kestav-onefile {ARGS.version}")
        for name, packer in WINDOWS_PACKERS.items():
            with self.subTest(windows=name):
                result = run([ARGS.wine_run, packer, "--version"])
                self.assertEqual((result.status, result.stdout.strip()), (0, f"kestav-onefile {ARGS.version}"),
                                 result)

    def test_the_static_packers_are_static(self):
        for name in ("the static", "the npm package's"):
            with self.subTest(packer=name):
                described = run(["file", "-b", LINUX_PACKERS[name]]).stdout
                self.assertIn("statically linked", described)
        if ARGS.tool != ARGS.static_tool:  # with KESTAV_STATIC_PACKER the build's packer is the static one
            self.assertIn("dynamically linked", run(["file", "-b", ARGS.tool]).stdout)

    def test_the_static_packers_need_nothing_of_the_system(self):
        """In a root that holds nothing but the packer, its stub and the folder (no C
        library, no loader, no zstd), run with a /proc of its own there: the static
        packers pack the example into the same bytes; the dynamic one cannot start."""
        if os.geteuid() != 0 or shutil.which("unshare") is None:
            self.skipTest("needs root and unshare for a root of its own")
        reference = os.path.join(WORK, "bare-reference.exe")
        self.assertEqual(run([ARGS.tool, "pack", ARGS.app, "-o", reference, "--main", "hello.exe",
                              "--quiet"]).status, 0)
        for name in ("the static", "the npm package's", "the build's"):
            with self.subTest(packer=name):
                root = os.path.join(WORK, "bare root", name)
                for folder in ("bin", "proc", os.path.join("share", "kestav-onefile")):
                    os.makedirs(os.path.join(root, folder))
                shutil.copy(LINUX_PACKERS[name], os.path.join(root, "bin", "kestav-onefile"))
                shutil.copy(ARGS.stub, os.path.join(root, "share", "kestav-onefile", "kestav-launcher.exe"))
                shutil.copytree(ARGS.app, os.path.join(root, "app"))
                result = run(["unshare", "--mount", "--pid", "--fork", "--mount-proc=" + os.path.join(root, "proc"),
                              "chroot", root, "/bin/kestav-onefile", "pack", "/app", "-o", "/out.exe",
                              "--main", "hello.exe", "--quiet"])
                if name == "the build's" and ARGS.tool != ARGS.static_tool:
                    self.assertEqual(result.status, 127, result)  # no loader, no libraries
                    continue
                self.assertEqual(result.status, 0, result)
                self.assertTrue(filecmp.cmp(os.path.join(root, "out.exe"), reference, shallow=False))

    def test_every_packer_packs_each_folder_into_the_same_bytes(self):
        folders = os.path.join(WORK, "folders")
        os.makedirs(folders)
        cases = (
            ("the example", ARGS.app, []),
            ("names beyond ASCII", make_application(ARGS.app, os.path.join(folders, "Ünïcode app")), []),
            ("cached mode", ARGS.app, ["--cache"]),
            ("several compression jobs", several_jobs_folder(os.path.join(folders, "large")), ["--level", "3"]),
        )
        for number, (case, app, options) in enumerate(cases):
            out = os.path.join(WORK, "out", str(number))
            os.makedirs(out)
            reference = os.path.join(out, "reference.exe")
            result = run([ARGS.tool, "pack", app, "-o", reference, "--main", "hello.exe", "--quiet"] + options)
            self.assertEqual(result.status, 0, result)
            for name, packer in LINUX_PACKERS.items():
                with self.subTest(case=case, linux=name):
                    output = os.path.join(out, f"linux {name} ü.exe")
                    result = run([packer, "pack", app, "-o", output, "--main", "hello.exe", "--quiet"] + options,
                                 env=UTF8)
                    self.assertEqual((result.status, result.stderr), (0, ""))
                    self.assertTrue(filecmp.cmp(output, reference, shallow=False))
            for name, packer in WINDOWS_PACKERS.items():
                with self.subTest(case=case, windows=name):
                    output = os.path.join(out, f"windows {name} ü.exe")
                    result = run([ARGS.wine_run, packer, "pack", windows_path(app), "-o", windows_path(output),
                                  "--main", "hello.exe", "--quiet"] + options, env=UTF8)
                    self.assertEqual(result.status, 0, result)
                    self.assertTrue(filecmp.cmp(output, reference, shallow=False))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("--tool", "--static-tool", "--windows-tool", "--package", "--zip", "--version", "--app",
                 "--stub", "--other-stub", "--wine-run"):
        parser.add_argument(name, required=True)
    ARGS = parser.parse_args()
    program = unittest.main(argv=[sys.argv[0], "-v"], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
