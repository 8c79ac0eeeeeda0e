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
# launcher's mark.
EXPECTED = [
    ("example", ["pack", "--main", "app.exe", "--no-checksum"],
     "b02e8e52b4340ac739a74122cbf06f52c2c5076c77a61bed1b334f7e9e6b02fb"),
    ("example", ["payload", "--main", "app.exe", "--fast", "--no-checksum"],
     "0ffdb5e831ad0c60754f3799eb30f706379b6e00f6f29a188be3fc3c3ea16e82"),
    ("generated", ["pack", "--no-checksum"],
     "31ce18aa8aaa1f2a30bc0352d9603ff24749d65e36476fbcf3dc1f67c14a5869"),
    ("generated", ["pack", "--fast", "--threads", "1", "--no-checksum"],
     "a74138c46c5feb69b94329202f9ee848d36504825fec21c9feb0f57796d346ab"),
    ("generated", ["pack", "--level", "3", "--main", "lib/Ünïcødé 😀.exe", "--no-checksum"],
     "84a33e5f2e4768afe7339829a1f3338de5b65aec012f103ca7aecdb4fb7dc64d"),
    ("generated", ["payload", "--level", "-5", "--no-checksum"],
     "5698e26b6c6466723759b9556432d5c438315a1b92b41515d3746c6f952fab2d"),
    ("example", ["pack", "--main", "app.exe"],
     "eccca45897d1811aed1815aec98de7811039af52d5af8e6c0aa9db8f4a85d275"),
    ("example", ["payload", "--main", "app.exe", "--fast"],
     "6d7f84f24602fbafc80231e36b2b06cc313766456f56c51c37427c1eee46c87d"),
    ("generated", ["pack"],
     "686bb0320e33a92aa685d6f4e04efc82fc9d56494c2f545a5deac79fa072df99"),
    ("generated", ["pack", "--fast", "--threads", "1"],
     "b6d3ff45a9cdceb7fead684071b6f520b379f1d7709d380a30536231060a5c0b"),
    ("generated", ["pack", "--level", "3", "--main", "lib/Ünïcødé 😀.exe"],
     "a778f677d3c0b87c080ec6932b3c6594a7139e1f1aaa497ff7425acc5d3266e2"),
    ("generated", ["payload", "--level", "-5"],
     "5dc889a6dfa969608b2a6d4bb9d10cf05c22b2ceeb2d5bb57eed04f511c03de1"),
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
