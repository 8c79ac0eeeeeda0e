#!/usr/bin/env python3
"""The packer's output for fixed inputs, compared with digests recorded from an earlier
build: a change of the layout of the packer's code must not change one byte of what it
writes. The inputs are the example application's sources and a folder made here (nested
directories, names beyond ASCII, an empty file, files larger than one read), each with a
main program made byte for byte by fixed_stub.py, packed into a stub made the same way,
so that neither the compiler nor the launcher's own code enters the digests. The host's libzstd does (Debian 12: 1.5.4); a
different zstd gives a different frame, and the digests are then recorded afresh with
--print.

    pack_digest_tests.py --tool TOOL --example EXAMPLES/hello [--print]
"""
import argparse
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from fixed_stub import fixed_stub  # noqa: E402


# (folder, command and options, sha256 of the output), with and without the
# content checksum. Recorded afresh when the compressor's jobs became 8 MiB
# with a denser long-distance match finder, and the fixed stub took the
# launcher's mark; the generated folder's again when its files of 256 KiB
# and more came to be spread among the smaller ones.
EXPECTED = [
    ("example", ["pack", "--main", "app.exe", "--no-checksum"],
     "b02e8e52b4340ac739a74122cbf06f52c2c5076c77a61bed1b334f7e9e6b02fb"),
    ("example", ["payload", "--main", "app.exe", "--fast", "--no-checksum"],
     "0ffdb5e831ad0c60754f3799eb30f706379b6e00f6f29a188be3fc3c3ea16e82"),
    ("generated", ["pack", "--no-checksum"],
     "db2990fa906f14358af92c9631b03be7210b5f3184db4c4d86ddfd04dcd7a7fb"),
    ("generated", ["pack", "--fast", "--threads", "1", "--no-checksum"],
     "69782fcab51c81faf7d52aea708da8a8ea33365a69d38a50064863d48cf3a0a1"),
    ("generated", ["pack", "--level", "3", "--main", "lib/Ünïcødé 😀.exe", "--no-checksum"],
     "bcbfa1798f8aedad3d488a116d2ae49eb783d80a3c4760adb8ffc7fd15d7f228"),
    ("generated", ["payload", "--level", "-5", "--no-checksum"],
     "497031c7c66327574ad376322a9d501bf6c64c85164729263e7060bd3521fa01"),
    ("example", ["pack", "--main", "app.exe"],
     "eccca45897d1811aed1815aec98de7811039af52d5af8e6c0aa9db8f4a85d275"),
    ("example", ["payload", "--main", "app.exe", "--fast"],
     "6d7f84f24602fbafc80231e36b2b06cc313766456f56c51c37427c1eee46c87d"),
    ("generated", ["pack"],
     "620ca8c28c957b5192fb3544cf356da5e1ad59f2fbff20bcaafc952c311a3cd4"),
    ("generated", ["pack", "--fast", "--threads", "1"],
     "48a361602c22c406b2a1abfd7af486ae9bb726af6b2b78b87c3d147165bfbe56"),
    ("generated", ["pack", "--level", "3", "--main", "lib/Ünïcødé 😀.exe"],
     "df45a23458798a117234060465d8f65ee013b6b6eff48f787ed3a96475f9aa5d"),
    ("generated", ["payload", "--level", "-5"],
     "73addb58431c97ea6c7e2b628a55ce31ece03e4431b8ea599c4869e25c32ca0c"),
]


def lcg_bytes(size, seed, mask=0xFF):
    out = bytearray(size)
    state = seed
    for i in range(size):
        state = (state * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = (state >> 16) & mask
    return bytes(out)


def make_generated_folder(root):
    files = {
        "app.exe": fixed_stub() + lcg_bytes(5000, 1, 0x0F),
        "lib/Ünïcødé 😀.exe": fixed_stub(),
        "bin/tool.dll": lcg_bytes(70000, 2, 0x3F),
        "lib/deep/deeper/empty.dat": b"",
        "lib/Ünïcødé файл 😀.txt": "text in a file with a name outside ASCII\n".encode(),
        "数据/目录/文件.bin": lcg_bytes(1200000, 3, 0x07),
        "data/readme.txt": b"a small text file\n" * 40,
    }
    for relative, content in files.items():
        path = os.path.join(root, *relative.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)


class PackDigests(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="kestav-digest-")
        cls.stub = os.path.join(cls.work, "stub.exe")
        with open(cls.stub, "wb") as f:
            f.write(fixed_stub())
        cls.folders = {"example": os.path.join(cls.work, "example"), "generated": os.path.join(cls.work, "generated")}
        shutil.copytree(ARGS.example, cls.folders["example"])
        with open(os.path.join(cls.folders["example"], "app.exe"), "wb") as f:
            f.write(fixed_stub())
        make_generated_folder(cls.folders["generated"])

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_outputs_match_the_recorded_digests(self):
        for folder, command, expected in EXPECTED:
            with self.subTest(folder=folder, command=command):
                self.assertEqual(output_digest(self.stub, self.folders[folder], command, self.work), expected)


def output_digest(stub, folder, command, work):
    output = os.path.join(work, "out.bin")
    arguments = [ARGS.tool, command[0], folder, "-o", output] + command[1:]
    if command[0] == "pack":
        arguments += ["--stub", stub]
    completed = subprocess.run(arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if completed.returncode != 0:
        raise AssertionError(f"{arguments}: status {completed.returncode}: {completed.stderr.decode()}")
    with open(output, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    os.remove(output)
    return digest


def print_digests():
    PackDigests.setUpClass()
    try:
        for folder, command, _ in EXPECTED:
            digest = output_digest(PackDigests.stub, PackDigests.folders[folder], command, PackDigests.work)
            print(f'    ("{folder}", {json.dumps(command, ensure_ascii=False)},\n     "{digest}"),')
    finally:
        PackDigests.tearDownClass()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--example", required=True, help="examples/hello of the source tree")
    parser.add_argument("--print", action="store_true", help="print the digests of this build")
    ARGS, rest = parser.parse_known_args()
    if ARGS.print:
        print_digests()
    else:
        unittest.main(argv=[sys.argv[0]] + rest)
