#!/usr/bin/env python3
"""Signing at pack time, with a throw-away certificate authority and code-signing
key that openssl makes here (no timestamp server is contacted): the output and
the PE images inside it verify against that authority with osslsigncode, a
vendor-signed DLL, data files and the application folder stay byte for byte,
--no-sign-inner, --sign-command with and without {out}, each failure with its
status and message and nothing left behind, the password on no command line,
list and verify --require-signed, and the signed output (plain, and cached twice)
run under Wine with the program's exit code."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
import e2e_common  # noqa: E402
from e2e_common import arguments, opens, run, scratch, tree_files  # noqa: E402
from windows_paths import cache_root  # noqa: E402

ARGS = None
WINE_DLL = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/lz32.dll"
PASSWORD = "s3cret pass'word"


def openssl(*words):
    result = run(["openssl"] + list(words))
    assert result.status == 0, result
    return result


def make_keys(work):
    """A certificate authority, a code-signing key under it, a key of the same
    authority whose certificate is for TLS servers only, and a vendor's own
    self-signed key: {name: path}."""
    paths = {name: os.path.join(work, name) for name in
             ("ca.key", "ca.pem", "signer.key", "signer.csr", "signer.pem", "signer.pfx", "server.pem", "server.pfx",
              "vendor.key", "vendor.pem", "code.ext", "server.ext")}
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", paths["ca.key"], "-out", paths["ca.pem"],
            "-days", "2", "-subj", "/CN=kestav-onefile test CA", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", paths["signer.key"], "-out", paths["signer.csr"],
            "-subj", "/CN=kestav-onefile test signer")
    with open(paths["code.ext"], "w") as f:
        f.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
    with open(paths["server.ext"], "w") as f:
        f.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    for certificate, extensions, pfx in (("signer.pem", "code.ext", "signer.pfx"),
                                          ("server.pem", "server.ext", "server.pfx")):
        openssl("x509", "-req", "-in", paths["signer.csr"], "-CA", paths["ca.pem"], "-CAkey", paths["ca.key"],
                "-set_serial", "7", "-out", paths[certificate], "-days", "2", "-extfile", paths[extensions])
        openssl("pkcs12", "-export", "-inkey", paths["signer.key"], "-in", paths[certificate], "-certfile",
                paths["ca.pem"], "-out", paths[pfx], "-passout", "pass:" + PASSWORD)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", paths["vendor.key"], "-out",
            paths["vendor.pem"], "-days", "2", "-subj", "/CN=kestav-onefile test vendor")
    return paths


def make_application(work, keys):
    """The example (hello.exe, greeting.dll, data\\message.txt) and: a DLL that its
    vendor signed, a PE image named like data (plugins/plugin.bin), a text file
    that begins with MZ but is no PE image (notes.exe is not the main program)."""
    app = os.path.join(work, "app")
    shutil.copytree(ARGS.app, app)
    os.makedirs(os.path.join(app, "vendor"))
    signed = run(["osslsigncode", "sign", "-certs", keys["vendor.pem"], "-key", keys["vendor.key"], "-h", "sha256",
                  "-in", WINE_DLL, "-out", os.path.join(app, "vendor", "vendor.dll")])
    assert signed.status == 0, signed
    os.makedirs(os.path.join(app, "plugins"))
    shutil.copy(WINE_DLL, os.path.join(app, "plugins", "plugin.bin"))
    with open(os.path.join(app, "notes.txt"), "wb") as f:
        f.write(b"MZ is how this note begins, and it is no program\n")
    return app


def verifies(path, ca):
    result = run(["osslsigncode", "verify", "-CAfile", ca, "-in", path])
    return result.status == 0 and "Signature verification: ok" in result.stdout


def listing_marks(tool, exe):
    """{entry name: 'signed' | 'unsigned' | ''} and the last line, as list shows them."""
    result = run([tool, "list", exe])
    assert result.status == 0, result
    lines = result.stdout.splitlines()
    marks = {}
    for line in lines:
        if "\t" in line:
            fields = line.split("\t")
            marks[fields[1]] = fields[2] if len(fields) > 2 else ""
    return marks, [line for line in lines if "\t" not in line]


# What each file of the application is after a pack that signs inner files.
SIGNED_INNER = {"hello.exe": "signed", "greeting.dll": "signed", "plugins\\plugin.bin": "signed",
                "vendor\\vendor.dll": "signed", "data\\message.txt": "", "notes.txt": ""}
UNSIGNED_INNER = dict(SIGNED_INNER, **{"hello.exe": "unsigned", "greeting.dll": "unsigned",
                                       "plugins\\plugin.bin": "unsigned"})
SIGNED_BY_PACKER = ("hello.exe", "greeting.dll", os.path.join("plugins", "plugin.bin"))
AS_THEY_ARE = (os.path.join("vendor", "vendor.dll"), os.path.join("data", "message.txt"), "notes.txt")


class Signing(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = scratch()
        cls.keys = make_keys(cls.work)
        cls.app = make_application(cls.work, cls.keys)
        cls.before = tree_files(cls.app)
        cls.password_file = os.path.join(cls.work, "password.txt")
        with open(cls.password_file, "w") as f:
            f.write(PASSWORD + "\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def setUp(self):
        # Each test gets a temporary directory of its own, to see that the
        # packer leaves nothing in it; its name needs quoting in a shell.
        self.temp = tempfile.mkdtemp(prefix="tmp of o'hara; $x ", dir=self.work)

    def environment(self, **extra):
        env = dict(os.environ, TMPDIR=self.temp, KESTAV_TEST_PASSWORD=PASSWORD)
        env.update(extra)
        return env

    def pack(self, out, *options, env=None, command="pack"):
        inputs = [ARGS.stub, self.app] if command == "attach" else [self.app]
        return run([ARGS.tool, command] + inputs + ["-o", out, "--stub", ARGS.stub, "--fast", "--quiet"] +
                   list(options), env=env or self.environment())

    def key_options(self):
        return ["--sign-pkcs12", self.keys["signer.pfx"], "--sign-password-env", "KESTAV_TEST_PASSWORD"]

    def osslsigncode_command(self, out_word):
        """A --sign-command that signs {in} with the test key, into `out_word`."""
        return (f"osslsigncode sign -pkcs12 '{self.keys['signer.pfx']}' -readpass '{self.password_file}' "
                f"-h sha256 -in {{in}} -out {out_word} >/dev/null")

    def extracted(self, exe, name):
        target = os.path.join(self.work, name)
        shutil.rmtree(target, ignore_errors=True)
        result = run([ARGS.tool, "extract", exe, "-C", target])
        self.assertEqual(result.status, 0, result)
        return target

    def assert_nothing_left(self, out):
        self.assertFalse(os.path.exists(out), out)
        self.assertEqual([name for name in os.listdir(os.path.dirname(out)) if ".tmp" in name], [])
        self.assertEqual(os.listdir(self.temp), [])
        self.assertEqual(tree_files(self.app), self.before)

    def test_signed_output_and_inner_programs_verify_and_the_rest_is_unchanged(self):
        out = os.path.join(self.work, "signed.exe")
        result = self.pack(out, *self.key_options(), "--sign-name", "Hello test", "--sign-url", "https://example.org/")
        self.assertEqual(result.status, 0, result)
        self.assertEqual(os.listdir(self.temp), [])
        self.assertEqual(tree_files(self.app), self.before)
        self.assertTrue(verifies(out, self.keys["ca.pem"]))
        shown = run(["osslsigncode", "verify", "-CAfile", self.keys["ca.pem"], "-in", out]).stdout
        self.assertIn("Hello test", shown)
        self.assertIn("https://example.org/", shown)
        self.assertEqual(run([ARGS.tool, "verify", "--require-signed", out]).status, 0)
        inside = self.extracted(out, "signed-tree")
        for relative in SIGNED_BY_PACKER:
            with self.subTest(signed=relative):
                self.assertTrue(verifies(os.path.join(inside, relative), self.keys["ca.pem"]))
        for relative in AS_THEY_ARE:
            with self.subTest(unchanged=relative):
                self.assertEqual(open(os.path.join(inside, relative), "rb").read(), self.before[relative])
        marks, tail = listing_marks(ARGS.tool, out)
        self.assertEqual(marks, SIGNED_INNER)
        self.assertTrue(tail[0].endswith("; executable signed"), tail)

    def test_a_signed_pack_opens_the_stub_and_the_main_program_once(self):
        # Signing takes the main program from the file that pack opened for
        # its checks, its look and its payload, not from another opening.
        stub = os.path.join(self.work, "the-stub.exe")
        shutil.copy(ARGS.stub, stub)
        out = os.path.join(self.work, "opened-once.exe")
        command = [ARGS.tool, "pack", self.app, "-o", out, "--stub", stub, "--fast", "--quiet"] + self.key_options()
        result, counts = opens(command, ["the-stub.exe", "hello.exe"], env=self.environment())
        self.assertEqual(result.status, 0, result)
        self.assertEqual(counts, {"the-stub.exe": 1, "hello.exe": 1})
        marks, _ = listing_marks(ARGS.tool, out)
        self.assertEqual(marks, SIGNED_INNER)

    def test_each_way_of_signing(self):
        # (options, the entries' marks in list, the files the signer ran on)
        cases = [
            (["--no-sign-inner"] + self.key_options(), UNSIGNED_INNER, 1),
            (["--sign-command", self.osslsigncode_command("{out}")], SIGNED_INNER, 4),
            (["--sign-command", self.osslsigncode_command("{in}.signed") + " && mv {in}.signed {in}"],
             SIGNED_INNER, 4),
            (["--sign-command", self.osslsigncode_command("{out}"), "--no-sign-inner"], UNSIGNED_INNER, 1),
        ]
        for number, (options, expected, runs) in enumerate(cases):
            with self.subTest(options=options):
                log = os.path.join(self.work, f"signed-{number}.log")
                logged = [o + f" && echo {{in}} >> '{log}'" if o.startswith("osslsigncode") else o for o in options]
                out = os.path.join(self.work, f"way-{number}.exe")
                result = self.pack(out, *logged)
                self.assertEqual(result.status, 0, result)
                self.assertTrue(verifies(out, self.keys["ca.pem"]))
                marks, _ = listing_marks(ARGS.tool, out)
                self.assertEqual(marks, expected)
                if "--sign-command" in options:
                    # Once per file, always on a path of the packer's own in its private folder.
                    signed_paths = open(log).read().splitlines()
                    self.assertEqual(len(signed_paths), runs, signed_paths)
                    self.assertTrue(all(p.startswith(os.path.join(self.temp, "kestav-sign-")) for p in signed_paths),
                                    signed_paths)
                self.assertEqual(os.listdir(self.temp), [])
                self.assertEqual(tree_files(self.app), self.before)

    def test_require_signed_names_each_unsigned_file(self):
        plain = os.path.join(self.work, "plain.exe")
        self.assertEqual(self.pack(plain).status, 0)
        inner_only = os.path.join(self.work, "outer-only.exe")
        self.assertEqual(self.pack(inner_only, "--no-sign-inner", *self.key_options()).status, 0)
        unsigned_entries = ["'hello.exe'", "'greeting.dll'", "'plugins\\plugin.bin'"]
        for exe, named in ((plain, ["the executable carries no signature"] + unsigned_entries),
                           (inner_only, unsigned_entries)):
            with self.subTest(exe=exe):
                self.assertEqual(run([ARGS.tool, "verify", plain]).status, 0)
                result = run([ARGS.tool, "verify", "--require-signed", exe])
                self.assertEqual(result.status, 1, result)
                self.assertEqual(len(result.stderr.splitlines()), len(named), result)
                for text in named:
                    self.assertIn(text, result.stderr)
                self.assertNotIn("vendor", result.stderr)
        marks, tail = listing_marks(ARGS.tool, plain)
        self.assertEqual(marks, UNSIGNED_INNER)
        self.assertTrue(tail[0].endswith("; executable unsigned"), tail)

    def test_failures_leave_nothing(self):
        app = self.app
        counter = os.path.join(self.work, "count")
        # Signs the first three files (the inner ones), fails on the fourth (the executable).
        fourth_fails = (f"n=$(cat '{counter}' 2>/dev/null || echo 0); echo $((n + 1)) > '{counter}'; "
                        f"[ $n -lt 3 ] && " + self.osslsigncode_command("{out}"))
        no_osslsigncode = os.path.join(self.work, "bin-without-osslsigncode")
        os.makedirs(no_osslsigncode, exist_ok=True)
        if not os.path.exists(os.path.join(no_osslsigncode, "openssl")):
            os.symlink(shutil.which("openssl"), os.path.join(no_osslsigncode, "openssl"))
        key = self.keys["signer.pfx"]
        # (options, environment, status, every text of the one message)
        cases = [
            (["--sign-pkcs12", key, "--sign-password-env", "WRONG"], {"WRONG": "not the password"}, 2,
             [f"{key}: cannot be opened as a PKCS#12 key with the password given (wrong password)"]),
            (["--sign-pkcs12", self.keys["server.pfx"], "--sign-password-file", self.password_file], {}, 2,
             [f"{self.keys['server.pfx']}: its certificate may not sign code", "TLS Web Server Authentication"]),
            (self.key_options(), {"PATH": no_osslsigncode}, 2,
             ["osslsigncode, which is not on PATH: install it (Debian: apt install osslsigncode) or sign through "
              "--sign-command"]),
            (["--sign-command", "false {in}"], {}, 2,
             [f"--sign-command 'false {{in}}': failed (exit status 1) signing {app}/hello.exe"]),
            (["--sign-command", "cp {in} {out}"], {}, 2,
             [f"--sign-command 'cp {{in}} {{out}}': gave no signed file for {app}/hello.exe",
              "a PE image without a signature"]),
            (["--sign-command", f"cp '{app}/vendor/vendor.dll' {{out}} # {{in}}"], {}, 2,
             [f"gave no signed file for {app}/hello.exe (what it wrote is another file than the one given to "
              "sign, with a signature)"]),
            (["--sign-command", "true {in} {out}"], {}, 2,
             [f"gave no signed file for {app}/hello.exe (nothing was written where it should be)"]),
            (["--sign-command", fourth_fails], {}, 2, ["failed (exit status 1) signing ", "fourth.exe"]),
            (["--sign-pkcs12", key, "--sign-password-env", "UNSET_VARIABLE"], {}, 2,
             ["the environment variable UNSET_VARIABLE is not set"]),
            (["--sign-pkcs12", key], {}, 2, ["--sign-pkcs12 needs --sign-password-env VAR or --sign-password-file"]),
            (["--sign-pkcs12", key, "--sign-password-env", "TWO_LINES"], {"TWO_LINES": PASSWORD + "\n" + PASSWORD},
             2, ["--sign-password-env TWO_LINES: the password holds more than one line"]),
            (["--sign-pkcs12", key, "--sign-password-env", "X", "--sign-command", "x {in}"], {}, 2,
             ["--sign-pkcs12 and --sign-command exclude each other"]),
            (["--sign-command", "x {in}", "--sign-timestamp", "http://127.0.0.1:9/"], {}, 2,
             ["--sign-timestamp is for --sign-pkcs12"]),
            (["--sign-command", "sign-it {out}"], {}, 2, ["CMD must name the file to sign as {in}"]),
            (["--no-sign-inner"], {}, 2, ["--no-sign-inner needs --sign-pkcs12 KEY.pfx or --sign-command CMD"]),
        ]
        for options, env, status, texts in cases:
            with self.subTest(options=options):
                out = os.path.join(self.work, "fourth.exe")
                for earlier in (counter, out):
                    if os.path.exists(earlier):
                        os.remove(earlier)
                result = self.pack(out, *options, env=self.environment(**env))
                self.assertEqual(result.status, status, result)
                self.assertEqual(len(result.stderr.splitlines()), 1, result)
                for text in texts:
                    self.assertIn(text, result.stderr)
                self.assertNotIn(PASSWORD, result.stderr + result.stdout)
                self.assert_nothing_left(out)

    def test_no_output_replaces_the_key_or_the_password_file(self):
        for output, role in ((self.keys["signer.pfx"], "the --sign-pkcs12 key"),
                             (self.password_file, "the --sign-password-file file")):
            with self.subTest(output=output):
                before = open(output, "rb").read()
                result = self.pack(output, "--sign-pkcs12", self.keys["signer.pfx"], "--sign-password-file",
                                   self.password_file)
                self.assertEqual(result.status, 2, result)
                self.assertIn(role, result.stderr)
                self.assertEqual(open(output, "rb").read(), before)
                self.assertEqual(os.listdir(self.temp), [])

    def test_payload_refuses_signing_options_and_attach_signs(self):
        resource = os.path.join(self.work, "payload.bin")
        for options in (self.key_options(), ["--sign-command", "x {in}"], ["--no-sign-inner"]):
            with self.subTest(options=options):
                result = run([ARGS.tool, "payload", self.app, "-o", resource] + options)
                self.assertEqual(result.status, 2, result)
                self.assertIn("a payload resource is no PE file and is not signed; give the signing options to "
                              "'kestav-onefile attach'", result.stderr)
                self.assertFalse(os.path.exists(resource))
        self.assertEqual(run([ARGS.tool, "payload", self.app, "-o", resource, "--fast"]).status, 0)
        attached = os.path.join(self.work, "attached.exe")
        result = run([ARGS.tool, "attach", ARGS.stub, resource, "-o", attached, "--cache"] + self.key_options(),
                     env=self.environment())
        self.assertEqual(result.status, 0, result)
        self.assertTrue(verifies(attached, self.keys["ca.pem"]))
        marks, tail = listing_marks(ARGS.tool, attached)
        self.assertEqual(marks, UNSIGNED_INNER)  # attach signs the executable it writes, not the payload
        self.assertIn("mode: cached in", tail[-1])
        refused = run([ARGS.tool, "attach", ARGS.stub, resource, "-o", attached + "2", "--no-sign-inner"])
        self.assertEqual(refused.status, 2, refused)
        self.assertIn("unknown option '--no-sign-inner'", refused.stderr)

    def test_the_password_is_on_no_command_line(self):
        # osslsigncode and openssl as small scripts that write down their
        # arguments and the password file's modes, then run the real ones.
        spy = os.path.join(self.work, "spy")
        os.makedirs(spy, exist_ok=True)
        log = os.path.join(self.work, "spy.log")
        for program in ("osslsigncode", "openssl"):
            with open(os.path.join(spy, program), "w") as f:
                f.write("#!/bin/sh\n"
                        f"echo \"{program} $*\" >> '{log}'\n"
                        "for word in \"$@\"; do\n"
                        "  file=${word#file:}\n"
                        "  case \"$file\" in */password) "
                        f"stat -c '%a %U' \"$file\" \"$(dirname \"$file\")\" >> '{log}';; esac\n"
                        "done\n"
                        f"exec {shutil.which(program)} \"$@\"\n")
            os.chmod(os.path.join(spy, program), 0o755)
        out = os.path.join(self.work, "spied.exe")
        for way in (["--sign-password-env", "KESTAV_TEST_PASSWORD"], ["--sign-password-file", self.password_file]):
            with self.subTest(way=way):
                if os.path.exists(log):
                    os.remove(log)
                result = self.pack(out, "--sign-pkcs12", self.keys["signer.pfx"], *way,
                                   env=self.environment(PATH=spy + os.pathsep + os.environ["PATH"]))
                self.assertEqual(result.status, 0, result)
                self.assertTrue(verifies(out, self.keys["ca.pem"]))
                text = open(log).read()
                self.assertNotIn(PASSWORD, text)
                self.assertNotIn("s3cret", text)
                self.assertEqual(text.count("osslsigncode sign"), 4, text)
                modes = [line for line in text.splitlines() if not line.startswith(("osslsigncode", "openssl"))]
                self.assertTrue(modes and all(m.split()[0] in ("600", "700") for m in modes), modes)
                self.assertEqual(sorted(set(m.split()[0] for m in modes)), ["600", "700"])
                self.assertEqual(os.listdir(self.temp), [])


    def test_an_ending_signal_while_a_signer_runs_leaves_nothing(self):
        # A signer that marks that it runs, notes what the private folder
        # holds, and waits to be ended.
        mark, seen = os.path.join(self.work, "running"), os.path.join(self.work, "seen")
        slow = os.path.join(self.work, "slow-signer")
        os.makedirs(slow, exist_ok=True)
        with open(os.path.join(slow, "osslsigncode"), "w") as f:
            f.write(f"#!/bin/sh\nls \"$TMPDIR\"/kestav-sign-* > '{seen}'\ntouch '{mark}'\nexec sleep 120\n")
        os.chmod(os.path.join(slow, "osslsigncode"), 0o755)
        cases = [
            (signal.SIGINT, ["--sign-command", f"touch '{mark}'; exec sleep 120 # {{in}}"], {}),
            (signal.SIGTERM, ["--sign-command", f"touch '{mark}'; exec sleep 120 # {{in}}"], {}),
            (signal.SIGHUP, self.key_options(), {"PATH": slow + os.pathsep + os.environ["PATH"]}),
        ]
        for number, (ending, options, env) in enumerate(cases):
            with self.subTest(signal=ending.name, options=options[0]):
                for earlier in (mark, seen):
                    if os.path.exists(earlier):
                        os.remove(earlier)
                out = os.path.join(self.work, f"ended-{number}.exe")
                packer = subprocess.Popen([ARGS.tool, "pack", self.app, "-o", out, "--stub", ARGS.stub, "--fast",
                                           "--quiet"] + options, env=self.environment(**env),
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                while not os.path.exists(mark) and packer.poll() is None:
                    time.sleep(0.05)
                packer.send_signal(ending)
                _, stderr = packer.communicate(timeout=120)
                self.assertEqual(packer.returncode, 128 + ending, stderr)
                self.assertIn(f"ended by signal {int(ending)} while a signer ran; nothing was written",
                              stderr.decode())
                if os.path.exists(seen):  # osslsigncode ran with the password in the folder
                    self.assertIn("password", open(seen).read())
                self.assert_nothing_left(out)
        self.assertTrue(os.path.exists(seen))


class SignedUnderWine(unittest.TestCase):
    """The signed output runs its program with the program's exit code;
    the signed cached output does too, twice (installing, then from the cache)."""

    def test_signed_outputs_run(self):
        work = scratch()
        try:
            keys = make_keys(work)
            env = dict(os.environ, KESTAV_TEST_PASSWORD=PASSWORD)
            key_options = ["--sign-pkcs12", keys["signer.pfx"], "--sign-password-env", "KESTAV_TEST_PASSWORD"]
            cache_folder = cache_root(ARGS.wine_run)
            for mode, launches in (([], 1), (["--cache"], 2)):
                with self.subTest(mode=mode):
                    out = os.path.join(work, "signed%s.exe" % "".join(mode))
                    result = run([ARGS.tool, "pack", ARGS.app, "-o", out, "--stub", ARGS.stub, "--fast", "--quiet"] +
                                 key_options + mode, env=env)
                    self.assertEqual(result.status, 0, result)
                    self.assertTrue(verifies(out, keys["ca.pem"]))
                    listing = run([ARGS.tool, "list", out]).stdout
                    directory = None
                    for line in listing.splitlines():
                        if line.startswith("mode: cached in "):
                            directory = os.path.join(cache_folder, line.rsplit("\\", 1)[1])
                    try:
                        for launch in range(launches):
                            code, stdout, _ = e2e_common.drive(ARGS, out, "signed.exe --exit 0x7A5C3E01", work)
                            self.assertEqual(code, 0x7A5C3E01, (launch, stdout))
                            self.assertIn("Hello from greeting.dll", stdout)
                            if directory:
                                self.assertTrue(os.path.isdir(directory), (launch, directory))
                                self.assertTrue(verifies(os.path.join(directory, "greeting.dll"), keys["ca.pem"]))
                    finally:
                        if directory:
                            shutil.rmtree(directory, ignore_errors=True)
        finally:
            shutil.rmtree(work)


if __name__ == "__main__":
    ARGS = arguments(["--wine-run", "--driver"])
    unittest.main(argv=[sys.argv[0], "-v"])
