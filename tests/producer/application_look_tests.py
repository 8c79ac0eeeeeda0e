#!/usr/bin/env python3
"""The packed executable is the application to the system: its subsystem, icon, version
information and requested execution level come from the main program (or from the
options over it), read back with python3-pefile and icoutils' wrestool; the stub's stay
where the main program has none; bad option values are refused before anything is
written; the output can still be signed.

The main programs are the test programs of tests/apps (a console program and a GUI
program with an icon, version information and a manifest, and the console program
without resources); .ico files come from tests/harness/icon_files.py."""
import os
import shutil
import sys
import unittest

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from e2e_common import arguments, run, scratch, sign_and_check, signing_certificate  # noqa: E402
from check_resources import resources  # noqa: E402
import icon_files  # noqa: E402

ARGS = None
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
LOOK_TYPES = (RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST)


def app(name):
    return os.path.join(ARGS.apps, name)


def program(name):
    return os.path.join(ARGS.apps, name, name + ".exe")


def of_types(path, types=LOOK_TYPES):
    return {key: data for key, data in resources(pefile.PE(path)).items() if key[0] in types}


def only(found, rtype):
    """The one resource of `rtype` in `found` (a resources() dict)."""
    matches = [data for key, data in found.items() if key[0] == rtype]
    assert len(matches) == 1, f"{len(matches)} resources of type {rtype}"
    return matches[0]


def manifest_text(path):
    return only(of_types(path, (RT_MANIFEST,)), RT_MANIFEST).decode("utf-8")


def version_of(path):
    """(strings of the first table, fixed file version, fixed product version) as pefile reads them."""
    pe = pefile.PE(path)
    strings = {}
    for info in pe.FileInfo[0]:
        for table in getattr(info, "StringTable", []):
            strings = {k.decode(): v.decode() for k, v in table.entries.items()}
            break
    fixed = pe.VS_FIXEDFILEINFO[0]
    return strings, (fixed.FileVersionMS, fixed.FileVersionLS), (fixed.ProductVersionMS, fixed.ProductVersionLS)


def extracted_icon(path, work):
    """The icon group of `path` as wrestool writes it: an .ico file, read into its images."""
    out = os.path.join(work, "extracted.ico")
    result = run(["wrestool", "-x", "--type=14", "-o", out, path])
    assert result.status == 0, result
    with open(out, "rb") as f:
        return icon_files.ico_images(f.read())


class Packing(unittest.TestCase):
    """Shared: a scratch folder and pack/attach that must succeed."""

    def setUp(self):
        self.work = scratch()

    def tearDown(self):
        shutil.rmtree(self.work)

    def pack(self, folder, *options, name="out.exe", stub=None):
        out = os.path.join(self.work, name)
        result = run([ARGS.tool, "pack", folder, "-o", out, "--stub", stub or ARGS.stub, "--fast"] + list(options))
        self.assertEqual((result.status, result.stdout), (0, ""), result)
        return out

    def refused(self, command, *expected):
        out = os.path.join(self.work, "refused.exe")
        result = run(command + ["-o", out])
        self.assertEqual(result.status, 2, result)
        self.assertEqual(len(result.stderr.splitlines()), 1, result.stderr)
        for text in expected:
            self.assertIn(text, result.stderr)
        self.assertFalse(os.path.exists(out))
        self.assertEqual([name for name in os.listdir(self.work) if ".tmp" in name], [])


class Subsystem(Packing):
    def test_the_main_programs_subsystem_unless_an_option_says_otherwise(self):
        cases = [
            ("console_tool", [], 3, "console (3)"),
            ("gui_app", [], 2, "GUI (2)"),
            ("plain_tool", [], 3, "console (3)"),
            ("console_tool", ["--windows"], 2, "GUI (2)"),
            ("gui_app", ["--console"], 3, "console (3)"),
        ]
        for name, options, subsystem, shown in cases:
            with self.subTest(app=name, options=options):
                out = self.pack(app(name), *options)
                pe = pefile.PE(out)
                self.assertEqual(pe.OPTIONAL_HEADER.Subsystem, subsystem)
                self.assertEqual(pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum())
                listing = run([ARGS.tool, "list", out])
                self.assertEqual(listing.status, 0, listing)
                self.assertTrue(listing.stdout.splitlines()[-1].endswith(f"; subsystem {shown}; executable unsigned"), listing.stdout)
                self.assertEqual(run([ARGS.tool, "verify", out]).status, 0)

    def test_a_main_program_that_is_no_image_is_refused_whatever_the_stub(self):
        # It has no look to take; pack refuses it rather than give a launcher
        # that could not start it.
        folder = os.path.join(self.work, "texts")
        os.makedirs(folder)
        with open(os.path.join(folder, "readme.txt"), "w") as f:
            f.write("not a program\n" * 8)
        console_stub = self.pack(app("console_tool"), name="console-stub.exe")
        self.assertEqual(pefile.PE(console_stub).OPTIONAL_HEADER.Subsystem, 3)
        self.refused([ARGS.tool, "pack", folder, "--main", "readme.txt", "--stub", console_stub, "--fast"],
                     "readme.txt: cannot be the main program: not a valid PE image (no MZ signature)")

    def test_attach_takes_the_look_from_the_payloads_first_entry(self):
        for name in ("console_tool", "gui_app"):
            with self.subTest(app=name):
                resource = os.path.join(self.work, name + ".bin")
                result = run([ARGS.tool, "payload", app(name), "-o", resource, "--fast"])
                self.assertEqual(result.status, 0, result)
                attached = os.path.join(self.work, name + "-attached.exe")
                result = run([ARGS.tool, "attach", ARGS.stub, resource, "-o", attached])
                self.assertEqual((result.status, result.stderr), (0, ""), result)
                with open(attached, "rb") as a, open(self.pack(app(name)), "rb") as p:
                    self.assertEqual(a.read(), p.read(), "attach gives what pack gives")
        result = run([ARGS.tool, "attach", ARGS.stub, resource, "-o", attached, "--console", "--icon",
                      self.ico([16, 32])])
        self.assertEqual(result.status, 0, result)
        self.assertEqual(pefile.PE(attached).OPTIONAL_HEADER.Subsystem, 3)

    def test_attach_of_other_bytes_keeps_the_stubs_subsystem_and_look(self):
        console_stub = self.pack(app("console_tool"), name="console-stub.exe")
        raw = os.path.join(self.work, "raw.bin")
        with open(raw, "wb") as f:
            f.write(b"QVH but no frame at all, and more bytes")
        for stub, subsystem in ((ARGS.stub, 2), (console_stub, 3)):
            with self.subTest(stub=stub):
                out = os.path.join(self.work, "raw.exe")
                result = run([ARGS.tool, "attach", stub, raw, "-o", out])
                self.assertEqual(result.status, 0, result)
                self.assertIn("the output keeps the stub's subsystem", result.stderr)
                self.assertEqual(pefile.PE(out).OPTIONAL_HEADER.Subsystem, subsystem)
                self.assertEqual(of_types(out), of_types(stub))

    def ico(self, sizes, seed=3):
        path = os.path.join(self.work, f"icon-{seed}.ico")
        with open(path, "wb") as f:
            f.write(icon_files.sample_ico(seed, sizes))
        return path


class Icons(Packing):
    def test_the_main_programs_icon_group_replaces_the_stubs(self):
        for name in ("console_tool", "gui_app"):  # gui_app's group is named, its language neutral
            with self.subTest(app=name):
                out = self.pack(app(name))
                mine = extracted_icon(program(name), self.work)
                self.assertEqual(extracted_icon(out, self.work), mine)
                found = of_types(out, (RT_ICON, RT_GROUP_ICON))
                self.assertEqual(sorted(found), [(RT_ICON, i, 0) for i in range(1, len(mine) + 1)] +
                                 [(RT_GROUP_ICON, 1, 0)])
                self.assertEqual([found[(RT_ICON, i + 1, 0)] for i in range(len(mine))], [m[5] for m in mine])

    def test_an_ico_file_gives_every_image_byte_for_byte(self):
        sizes = [16, 24, 32, 48, 64, "256:png"]
        path = os.path.join(self.work, "several.ico")
        with open(path, "wb") as f:
            f.write(icon_files.sample_ico(5, sizes))
        with open(path, "rb") as f:
            given = icon_files.ico_images(f.read())
        for name in ("console_tool", "plain_tool"):
            with self.subTest(app=name):
                out = self.pack(app(name), "--icon", path)
                self.assertEqual(extracted_icon(out, self.work), given)
                self.assertEqual(len(of_types(out, (RT_ICON,))), len(sizes))

    def test_a_main_program_without_resources_shows_nothing_of_the_stub(self):
        # The stub has an icon and version information of its own; plain_tool has neither.
        self.assertTrue(of_types(ARGS.stub, (RT_ICON, RT_GROUP_ICON, RT_VERSION)))
        for command in ("pack", "attach"):
            with self.subTest(command=command):
                if command == "pack":
                    out = self.pack(app("plain_tool"))
                else:
                    resource = os.path.join(self.work, "plain.bin")
                    self.assertEqual(run([ARGS.tool, "payload", app("plain_tool"), "-o", resource]).status, 0)
                    out = os.path.join(self.work, "attached.exe")
                    self.assertEqual(run([ARGS.tool, "attach", ARGS.stub, resource, "-o", out]).status, 0)
                pe = pefile.PE(out)
                self.assertFalse(hasattr(pe, "VS_FIXEDFILEINFO") or hasattr(pe, "FileInfo"))
                self.assertEqual(of_types(out, (RT_ICON, RT_GROUP_ICON, RT_VERSION)), {})
                # The stub's manifest stays (supported systems, long paths), with the level.
                self.assertEqual(of_types(out, (RT_MANIFEST,)), of_types(ARGS.stub, (RT_MANIFEST,)))

    def test_bad_icon_files_are_refused_with_the_reason(self):
        good = icon_files.sample_ico(1, [16, 32])
        cursor = bytearray(good)
        cursor[2] = 2
        cases = [
            (b"", "shorter than its 6-byte header"),
            (b"<svg>not an icon</svg>", "no icon header"),
            (bytes(cursor), "a cursor, not an icon"),
            (good[:20], "is cut off"),
            (good[:-10], "image 2 lies outside the file"),
        ]
        for i, (data, reason) in enumerate(cases):
            with self.subTest(reason=reason):
                path = os.path.join(self.work, f"bad{i}.ico")
                with open(path, "wb") as f:
                    f.write(data)
                self.refused([ARGS.tool, "pack", app("console_tool"), "--stub", ARGS.stub, "--icon", path],
                             f"{path}: not a usable .ico file (", reason)
        missing = os.path.join(self.work, "missing.ico")
        self.refused([ARGS.tool, "pack", app("console_tool"), "--stub", ARGS.stub, "--icon", missing], missing)


class Version(Packing):
    def test_the_main_programs_version_information_as_it_is(self):
        out = self.pack(app("console_tool"))
        self.assertEqual(only(of_types(out, (RT_VERSION,)), RT_VERSION),
                         only(of_types(program("console_tool"), (RT_VERSION,)), RT_VERSION))
        strings, file_version, product_version = version_of(out)
        self.assertEqual(strings["CompanyName"], "Console Tool Makers")
        self.assertEqual(file_version, (0x00020005, 0x00010007))
        self.assertEqual(product_version, (0x00020005, 0))

    def test_strings_set_over_the_main_programs(self):
        out = self.pack(app("console_tool"), "--version-info", "CompanyName=Ünïcødé Tools",
                        "--version-info=FileVersion=4.3.2.1", "--version-info", "LegalCopyright=")
        strings, file_version, product_version = version_of(out)
        expected = {"CompanyName": "Ünïcødé Tools", "FileDescription": "A console tool for tests",
                    "FileVersion": "4.3.2.1", "InternalName": "console_tool", "LegalCopyright": "",
                    "OriginalFilename": "console_tool.exe", "ProductName": "Console Tool", "ProductVersion": "2.5"}
        self.assertEqual(strings, expected)
        self.assertEqual(file_version, (0x00040003, 0x00020001))
        self.assertEqual(product_version, (0x00020005, 0), "ProductVersion was not given")

    def test_a_new_version_information_for_a_main_program_without(self):
        out = self.pack(app("plain_tool"), "--version-info", "ProductName=Plain",
                        "--version-info", "ProductVersion=1.2.0.7")
        strings, file_version, product_version = version_of(out)
        self.assertEqual(strings, {"ProductName": "Plain", "ProductVersion": "1.2.0.7"})
        self.assertEqual(product_version, (0x00010002, 7))
        self.assertEqual(file_version, (0, 0), "FileVersion was not given")
        # No icon of the stub's; its manifest stays.
        self.assertEqual(of_types(out, (RT_ICON, RT_GROUP_ICON)), {})
        self.assertEqual(of_types(out, (RT_MANIFEST,)), of_types(ARGS.stub, (RT_MANIFEST,)))

    def test_bad_keys_and_values_are_refused(self):
        cases = [
            (["--version-info", "Comments=x"], "--version-info: unknown key 'Comments' (known: CompanyName,"),
            (["--version-info", "companyname=x"], "unknown key 'companyname'"),
            (["--version-info", "ProductName"], "--version-info takes KEY=VALUE, not 'ProductName'"),
            (["--version-info", "ProductName=a", "--version-info", "ProductName=b"], "ProductName given twice"),
            (["--version-info", b"ProductName=caf\xe9"], "--version-info ProductName: not valid UTF-8"),
            (["--version-info", "LegalCopyright=" + "x" * 40000], "exceed 65535 bytes"),
            (["--version-info", "FileVersion=1.2.3.4-rc1"], "FileVersion=1.2.3.4-rc1: not four numbers from 0 to 65535"),
            (["--version-info", "ProductVersion=65536.0.0.0"], "not four numbers from 0 to 65535"),
            (["--version-info", "ProductVersion=1.2"], "ProductVersion=1.2: not four numbers"),
        ]
        for options, expected in cases:
            with self.subTest(expected=expected):
                self.refused([ARGS.tool, "pack", app("console_tool"), "--stub", ARGS.stub] + options, expected)


class Manifest(Packing):
    def stub_manifest_with(self, level, ui_access="false"):
        text = manifest_text(ARGS.stub)
        old = 'level="asInvoker" uiAccess="false"'
        self.assertEqual(text.count(old), 1)
        return text.replace(old, f'level="{level}" uiAccess="{ui_access}"')

    def test_each_level_over_the_stubs_manifest(self):
        for level in ("asInvoker", "highestAvailable", "requireAdministrator"):
            with self.subTest(level=level):
                out = self.pack(app("plain_tool"), "--execution-level", level)
                self.assertEqual(manifest_text(out), self.stub_manifest_with(level))

    def test_the_main_programs_level_and_ui_access_and_nothing_else(self):
        cases = [
            ("console_tool", [], "requireAdministrator", "false"),
            ("gui_app", [], "highestAvailable", "true"),
            ("gui_app", ["--execution-level", "asInvoker"], "asInvoker", "true"),
            ("plain_tool", [], "asInvoker", "false"),
        ]
        for name, options, level, ui_access in cases:
            with self.subTest(app=name, options=options):
                text = manifest_text(self.pack(app(name), *options))
                self.assertEqual(text, self.stub_manifest_with(level, ui_access))

    def test_bad_levels_are_refused(self):
        for level in ("requireadministrator", "admin", ""):
            with self.subTest(level=level):
                self.refused([ARGS.tool, "pack", app("plain_tool"), "--stub", ARGS.stub, "--execution-level", level],
                             f"--execution-level: '{level}' is not asInvoker, highestAvailable or requireAdministrator")
        self.refused([ARGS.tool, "pack", app("plain_tool"), "--stub", ARGS.stub, "--console", "--windows"],
                     "--console and --windows exclude each other")
        self.refused([ARGS.tool, "payload", app("plain_tool"), "--console"], "unknown option '--console'")


class Help(unittest.TestCase):
    def test_pack_and_attach_describe_every_look_option_and_payload_none(self):
        options = ["--console", "--windows", "--icon", "--version-info", "--execution-level"]
        for command in ("pack", "attach"):
            text = run([ARGS.tool, command, "--help"]).stdout
            usage, rest = text.split("\n\n", 1)
            described = [line for line in rest.splitlines() if line.startswith("  --")]
            for option in options:
                with self.subTest(command=command, option=option):
                    self.assertIn(option, usage)
                    self.assertEqual(len([line for line in described if option in line.split("  ")[1]]), 1)
        text = run([ARGS.tool, "payload", "--help"]).stdout
        self.assertEqual([option for option in options if option in text], [])
        self.assertIn("subsystem", run([ARGS.tool, "list", "--help"]).stdout)


class Signing(Packing):
    def test_outputs_with_a_new_look_are_signed_and_verified(self):
        key, cert, made = signing_certificate(self.work)
        self.assertEqual(made.status, 0, made)
        ico = os.path.join(self.work, "icon.ico")
        with open(ico, "wb") as f:
            f.write(icon_files.sample_ico(4, [16, 48, "256:png"]))
        for name, options in (("gui_app", []), ("console_tool", ["--icon", ico, "--version-info", "ProductName=Signed"])):
            with self.subTest(app=name):
                out = self.pack(app(name), *options, name=name + ".exe")
                signed = os.path.join(self.work, name + "-signed.exe")
                sign_and_check(self, out, signed, key, cert)
                self.assertEqual(run([ARGS.tool, "verify", signed]).status, 0)


if __name__ == "__main__":
    ARGS = arguments(["--apps"])
    unittest.main(argv=[sys.argv[0], "-v"])
