"""What the end-to-end tests share: arguments, running the tool, scratch folders,
Windows paths and the Wine prefix, the driver's run and report, reading the payload
resource with pefile."""
import argparse
import os
import re
import shutil
import subprocess
import tempfile

import pefile

import payload_format
from driver_report import driver_exit_code
from windows_paths import windows_path


def arguments(extra=()):
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--stub", required=True)
    parser.add_argument("--app", required=True, help="the example application folder")
    parser.add_argument("--checker", required=True)
    for name in extra:
        parser.add_argument(name, required=True)
    return parser.parse_args()


class Result:
    def __init__(self, completed):
        self.status = completed.returncode
        self.stdout = completed.stdout.decode("utf-8", "replace")
        self.stderr = completed.stderr.decode("utf-8", "replace")

    def __repr__(self):
        return f"status {self.status}\nstdout: {self.stdout}\nstderr: {self.stderr}"


def run(command, **kwargs):
    return Result(subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 stdin=subprocess.DEVNULL, **kwargs))


def limited(command, kib=256 << 10):
    """`command` under an address-space limit (default 256 MiB, room for the packer's
    decoder, whose window is 2^27 bytes), so that a reader that blows up fails at once."""
    return run(["sh", "-c", f'ulimit -v {kib}; exec "$@"', "sh"] + command, timeout=600)


def scratch():
    return tempfile.mkdtemp(prefix="kestav-e2e-")


def opens(command, names, **kwargs):
    """Runs `command` under strace and counts, for each file name of `names`, the open
    and openat calls (of the command and its children, failed ones too) whose path ends
    in that name: (Result, {name: count})."""
    log_directory = tempfile.mkdtemp(prefix="kestav-strace-")
    try:
        log = os.path.join(log_directory, "calls")
        result = run(["strace", "-f", "-qq", "-e", "trace=openat,open", "-o", log] + command, **kwargs)
        opened = []
        with open(log, errors="replace") as f:
            for line in f:
                call = re.search(r'\b(?:open\(|openat\([^,]*, )"([^"]*)"', line)
                if call:
                    opened.append(os.path.basename(call.group(1)))
        return result, {name: opened.count(name) for name in names}
    finally:
        shutil.rmtree(log_directory)


def signing_certificate(work):
    """A throw-away RSA key and a self-signed certificate for it, made by
    openssl in `work`: (key path, certificate path, openssl's Result)."""
    key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
    made = run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                "-days", "2", "-subj", "/CN=kestav-onefile test signer"])
    return key, cert, made


def sign_and_check(test, unsigned, signed, key, cert):
    """Signs `unsigned` into `signed` with osslsigncode, then checks on the
    unittest case `test` that osslsigncode verifies the signature."""
    result = run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-n", "kestav test",
                  "-in", unsigned, "-out", signed])
    test.assertEqual(result.status, 0, result)
    result = run(["osslsigncode", "verify", "-CAfile", cert, "-in", signed])
    test.assertEqual(result.status, 0, result)
    test.assertIn("Signature verification: ok", result.stdout)








def launcher_arguments():
    """The arguments of the launcher's end-to-end tests: the packer, the
    build's wine-run, the driver and the probe child."""
    parser = argparse.ArgumentParser()
    for name in ("--tool", "--wine-run", "--driver", "--probe"):
        parser.add_argument(name, required=True)
    return parser.parse_args()




def drive(args, executable, command_line, work):
    """Runs `executable` under Wine through the driver, with its temporary
    directory in `work`: (exit code read on the Windows side, standard
    output, standard error), the streams as written, decoded as UTF-8."""
    out, err = os.path.join(work, "stdout.bin"), os.path.join(work, "stderr.bin")
    temp = os.path.join(work, "temp")
    os.makedirs(temp, exist_ok=True)
    windows_temp = windows_path(temp)
    result = run([args.wine_run, args.driver, "--stdout", out, "--stderr", err,
                  "--set", "TMP=" + windows_temp, "--set", "TEMP=" + windows_temp,
                  executable, command_line])
    code = driver_exit_code(result.stdout)
    return code, open(out, "rb").read().decode("utf-8", "replace"), open(err, "rb").read().decode("utf-8", "replace")


def payload_resource(path):
    """The bytes of the payload resource in the executable at `path`, as pefile reads them."""
    return payload_format.payload_resource(pefile.PE(path))


def tree_files(root):
    """{relative path: bytes} of every file below root."""
    files = {}
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def make_application(example, target):
    """The example application plus files that exercise the format: nested
    directories, names outside ASCII, an empty file, a larger file."""
    shutil.copytree(example, target)
    os.makedirs(os.path.join(target, "lib", "deep", "deeper"))
    with open(os.path.join(target, "lib", "deep", "deeper", "empty.dat"), "wb"):
        pass
    with open(os.path.join(target, "lib", "Ünïcødé файл 😀.txt"), "wb") as f:
        f.write("text in a file with a name outside ASCII\n".encode())
    with open(os.path.join(target, "lib", "blob.bin"), "wb") as f:
        state = 12345
        chunk = bytearray()
        for i in range(300000):
            state = (state * 1103515245 + 12345) & 0xFFFFFFFF
            chunk.append((state >> 16) & 0x3F)
        f.write(bytes(chunk))
    return target
