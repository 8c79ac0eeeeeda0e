#!/usr/bin/env python3
"""Packed executables under Wine, through driver.exe (which reads the full
32-bit exit code and the exact output on the Windows side).

The packed example must pass the launcher's payload check and be extracted
byte for byte. A launcher that starts the child: the example's own digest
of its extracted files must match the packed folder, the exit code must be
the one the child chose, and the target directory must be gone afterwards.
A launcher that stops after the extraction: the target directory that it
leaves in the private TEMP must hold exactly the packed folder. A launcher
that stops after the payload check makes this test report itself as
skipped (status 77) after the checks that do apply."""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e_common  # noqa: E402
from e2e_common import arguments, make_application, run, scratch, tree_files  # noqa: E402

ARGS = arguments(["--wine-run", "--driver"])
failures = []
HEADER_ERROR = "Error, couldn't find attached data header."


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def drive(executable, command_line, work):
    return e2e_common.drive(ARGS, executable, command_line, work)


def fnv1a(data):
    value = 14695981039346656037
    for byte in data:
        value = ((value ^ byte) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return value


def expected_digest(root):
    lines = set()
    for directory, _, names in os.walk(root):
        for name in names:
            path = os.path.join(directory, name)
            data = open(path, "rb").read()
            relative = os.path.relpath(path, root).replace("/", "\\")
            lines.add(f"{fnv1a(data):016x} {len(data)} {relative}")
    return lines


def target_directories(work):
    temp = os.path.join(work, "temp")
    return [os.path.join(temp, name) for name in sorted(os.listdir(temp))]


def main():
    work = scratch()
    launched = extracted = False
    try:
        code, out, err = drive(ARGS.stub, "kestav-launcher.exe", work)
        check(code == 2 and out.strip() == HEADER_ERROR, f"the bare stub refuses to run (exit {code}, {out!r})")

        app = make_application(ARGS.app, os.path.join(work, "app"))
        packed = os.path.join(work, "packed.exe")
        result = run([ARGS.tool, "pack", app, "-o", packed, "--stub", ARGS.stub, "--fast"])
        check(result.status == 0, f"pack: {result}")

        code, out, err = drive(packed, "packed.exe --digest --exit 0x89ABCDEF", work)
        check(HEADER_ERROR not in out + err, f"the packed executable passes the payload check ({out!r})")
        launched = "Hello from greeting.dll" in out
        if launched:
            check(code == 0x89ABCDEF, f"the child's exit code comes back whole ({code:#x})")
            digest = {line for line in out.splitlines() if len(line) > 17 and line[16] == " "}
            check(digest == expected_digest(app), "every extracted byte matches the packed folder")
            check(os.listdir(os.path.join(work, "temp")) == [], "the target directory is gone afterwards")
        else:
            check(code == 0 and out == "" and err == "",
                  f"a launcher that does not start the child ends with 0 and no output (exit {code})")
            left = target_directories(work)
            extracted = len(left) == 1
            if extracted:
                check(os.path.basename(left[0]).startswith("onefile_"), f"the target directory: {left}")
                check(tree_files(left[0]) == tree_files(app), "every extracted byte matches the packed folder")
                shutil.rmtree(left[0])
            else:
                check(left == [], f"nothing or one target directory is left: {left}")

        # Signed afresh with a throw-away certificate, it still runs the same.
        key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
        made = run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=kestav-onefile test signer"])
        signed = os.path.join(work, "signed.exe")
        signing = run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-in", packed, "-out", signed])
        check(made.status == 0 and signing.status == 0, f"osslsigncode signs the packed executable: {signing}")
        signed_code, signed_out, _ = drive(signed, "signed.exe --digest --exit 0x89ABCDEF", work)
        # The output names the launcher's process id; everything else must match.
        same = [line for line in out.splitlines() if not line.startswith("launched by process")]
        signed_same = [line for line in signed_out.splitlines() if not line.startswith("launched by process")]
        check(signed_code == code and signed_same == same,
              f"the signed executable behaves the same (exit {signed_code:#x})")
        if extracted:
            left = target_directories(work)
            check(len(left) == 1 and tree_files(left[0]) == tree_files(app),
                  "the signed executable extracts the same bytes")
    finally:
        shutil.rmtree(work)
    if failures:
        print(f"{len(failures)} failed")
        return 1
    if not launched and not extracted:
        print("SKIP: this launcher does not extract the payload yet; the extraction checks did not run")
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
