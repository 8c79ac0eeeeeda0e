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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fixed_stub import fixed_stub  # noqa: E402

# (folder, command and options, sha256 of the output), with and without the
# content checksum. Recorded afresh when the compressor's jobs became 8 MiB
# with a denser long-distance match finder, and the fixed stub took the
# launcher's mark.
EXPECTED = [
    ("example", ["pack", "--main", "app.exe", "--no-checksum"],
     "4f6fe98b0b07624245080551f69110b5acb1841de983d474041aeb407fb2476b"),
    ("example", ["payload", "--main", "app.exe", "--fast", "--no-checksum"],
     "24004749f727e1192122dc752b57318b55b17e86d971c041249890e7af1f7e10"),
    ("generated", ["pack", "--no-checksum"],
     "2d62dc545411ec7e889f71573639f0294ecc612dd0e84a6f4db7c63cf71273d2"),
    ("generated", ["pack", "--fast", "--threads", "1", "--no-checksum"],
     "5d688792fcd239c9c48fe5196694986f8d42676e410cc320d255e57c177ca682"),
    ("generated", ["pack", "--level", "3", "--main", "lib/Ünïcødé 😀.exe", "--no-checksum"],
     "333987647c1ffe3445a2476b776d0a0f5567c995de9f21d56c30c36181837143"),
    ("generated", ["payload", "--level", "-5", "--no-checksum"],
     "55a7882a4c1027d9d80b75c9e2e3c756b84e31d6a2c820298b9b8dfd74dd5cb0"),
    ("example", ["pack", "--main", "app.exe"],
     "ac580ce04811e174477df6164a0f6fa5e170e4c211292840a24bb08b3716a273"),
    ("example", ["payload", "--main", "app.exe", "--fast"],
     "3a8e32aaf6715c6f36abe82a33e748aaa6d88484f0184b0e69f00d610732a314"),
    ("generated", ["pack"],
     "545ac0a961414f87548aed373094f4bb661a49a83c35d3c1f1d1038ca89a7492"),
    ("generated", ["pack", "--fast", "--threads", "1"],
     "a91367bd40d44103c99bae3be08b9ee4bb0ba8892313825d471a7650dad99967"),
    ("generated", ["pack", "--level", "3", "--main", "lib/Ünïcødé 😀.exe"],
     "3921e18da19a9ad8410063ffd01351034c37f3ee5a4ade877140177b38a27e5f"),
    ("generated", ["payload", "--level", "-5"],
     "b7a9fc619f2afe87a76fc91bfc1c8f2c2d6e49c92e4372af656659163ac06643"),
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
