#!/usr/bin/env python3
"""The npm package as a user gets it: installed with `npm install --offline` from the
tarball into a scratch project, then used there through `npx kestav-onefile` (which must
behave as the packer itself: arguments, streams, exit status, signals), through the
JavaScript API (require and import) and through its declaration file, read by
TypeScript's checker. What it packs is compared with the build's own packer and run
under Wine, its exit code read on the Windows side.

    npm_package_tests.py --package TGZ --version V --tool T --stub S --app A
                         --wine-run W --driver D
"""
import argparse
import filecmp
import json
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

import pefile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from e2e_common import drive, make_application, run, scratch, signing_certificate, tree_files  # noqa: E402

ARGS = None
PROJECT = None  # the scratch project with the package installed
WORK = None
EXPECTED_FILES = {
    "package/package.json", "package/README.md", "package/copyright",
    "package/bin/kestav-onefile.js",
    "package/lib/index.js", "package/lib/index.mjs", "package/lib/index.d.ts", "package/lib/packer.js",
    "package/native/bin/kestav-onefile", "package/native/bin/kestav-onefile.exe",
    "package/native/share/kestav-onefile/kestav-launcher.exe",
}


def npm_env():
    # npm's cache in the scratch folder: nothing of the user's home is read or written.
    return dict(os.environ, npm_config_cache=os.path.join(WORK, "npm-cache"), npm_config_update_notifier="false",
                npm_config_fund="false", npm_config_audit="false")


def in_project(command, **kwargs):
    return run(command, cwd=PROJECT, env=npm_env(), **kwargs)


def npx(*arguments):
    return in_project(["npx", "--offline", "kestav-onefile"] + list(arguments))


def node(script, name="script.js", preload=None):
    """Runs a JavaScript file in the project; its last line of output is JSON."""
    path = os.path.join(PROJECT, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(script)
    command = ["node"] + (["--require", preload] if preload else []) + [path]
    result = in_project(command)
    lines = result.stdout.strip().splitlines()
    result.json = json.loads(lines[-1]) if result.status == 0 and lines else None
    return result


def reference(app, output, *extra):
    """What the build's packer writes, with the build's stub."""
    result = run([ARGS.tool, "pack", app, "-o", output, "--stub", ARGS.stub, "--quiet"] + list(extra))
    assert result.status == 0, result
    return output


def setUpModule():
    global PROJECT, WORK
    WORK = scratch()
    PROJECT = os.path.join(WORK, "project")
    os.makedirs(PROJECT)
    with open(os.path.join(PROJECT, "package.json"), "w") as f:
        json.dump({"name": "scratch-project", "version": "1.0.0", "private": True}, f)
    installed = in_project(["npm", "install", "--offline", ARGS.package])
    assert installed.status == 0, installed


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


class Package(unittest.TestCase):
    """The tarball and what npm installed from it."""

    def test_holds_the_packers_the_stub_and_nothing_to_run_at_install(self):
        listing = run(["tar", "-tvzf", ARGS.package])
        self.assertEqual(listing.status, 0, listing)
        files = {line.split()[-1]: line.split()[0] for line in listing.stdout.splitlines()}
        self.assertEqual(set(files), EXPECTED_FILES)
        for executable in ("package/native/bin/kestav-onefile", "package/bin/kestav-onefile.js"):
            self.assertEqual(files[executable], "-rwxr-xr-x", executable)
        with open(os.path.join(PROJECT, "node_modules", "kestav-onefile", "package.json")) as f:
            manifest = json.load(f)
        self.assertEqual(manifest["name"], "kestav-onefile")
        self.assertEqual(manifest["version"], ARGS.version.rsplit(".", 1)[0])
        self.assertNotIn("scripts", manifest)
        for kind in ("dependencies", "optionalDependencies", "peerDependencies", "bundleDependencies"):
            self.assertNotIn(kind, manifest)
        self.assertEqual(manifest["bin"], {"kestav-onefile": "bin/kestav-onefile.js"})
        self.assertTrue(os.path.isfile(os.path.join(PROJECT, "node_modules", "kestav-onefile", manifest["types"])))
        installed = os.listdir(os.path.join(PROJECT, "node_modules"))
        self.assertEqual(sorted(n for n in installed if not n.startswith(".")), ["kestav-onefile"])

    def test_its_linux_packer_is_static_and_its_stub_the_builds(self):
        native = os.path.join(PROJECT, "node_modules", "kestav-onefile", "native")
        described = run(["file", "-b", os.path.join(native, "bin", "kestav-onefile")])
        self.assertIn("statically linked", described.stdout)
        self.assertTrue(filecmp.cmp(os.path.join(native, "share", "kestav-onefile", "kestav-launcher.exe"),
                                    ARGS.stub, shallow=False))


class Npx(unittest.TestCase):
    """`npx kestav-onefile` against the packer itself."""

    def setUp(self):
        self.work = scratch()

    def tearDown(self):
        shutil.rmtree(self.work)

    def test_version(self):
        result = npx("--version")
        self.assertEqual((result.status, result.stdout.strip()), (0, f"kestav-onefile {ARGS.version}"), result)

    def test_arguments_reach_the_packer_unchanged(self):
        # A shell would split, expand or end these; the packer must see them as they are.
        odd = "app $HOME `x` 'q' \"dq\" ; & | * ü"
        app = os.path.join(self.work, odd)
        shutil.copytree(ARGS.app, app)
        output = os.path.join(self.work, f"out {odd}.exe")
        result = npx("pack", app, "-o", output, "--main", "hello.exe", "--exclude", "data/*", "--quiet")
        self.assertEqual(result.status, 0, result)
        expected = reference(app, os.path.join(self.work, "reference.exe"), "--main", "hello.exe",
                             "--exclude", "data/*")
        self.assertTrue(filecmp.cmp(output, expected, shallow=False))

    def test_streams_and_status_are_the_packers(self):
        packed = reference(ARGS.app, os.path.join(self.work, "hello.exe"), "--main", "hello.exe")
        damaged = os.path.join(self.work, "damaged.exe")
        data = bytearray(open(packed, "rb").read())
        data[len(data) // 2] ^= 0xFF
        open(damaged, "wb").write(data)
        for command in (["list", packed], ["verify", damaged], ["pack", "--no-such-option"], ["extract", packed]):
            with self.subTest(command=command):
                through_npx, native = npx(*command), run([ARGS.tool] + command)
                self.assertEqual((through_npx.status, through_npx.stdout, through_npx.stderr),
                                 (native.status, native.stdout, native.stderr))
        self.assertNotEqual(run([ARGS.tool, "verify", damaged]).status, 0)

    def test_a_signal_to_the_launcher_reaches_the_packer(self):
        # verify blocks opening a FIFO that no one writes: the packer waits
        # until it is signalled.
        fifo = os.path.join(self.work, "blocked.exe")
        os.mkfifo(fifo)
        bin_entry = os.path.join(PROJECT, "node_modules", ".bin", "kestav-onefile")
        launcher = subprocess.Popen([bin_entry, "verify", fifo], cwd=PROJECT, stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        packer = None
        try:
            for _ in range(600):
                children = open(f"/proc/{launcher.pid}/task/{launcher.pid}/children").read().split()
                if children:
                    packer = int(children[0])
                    break
                time.sleep(0.05)
            self.assertIsNotNone(packer, "the launcher started no packer")
            self.assertTrue(os.readlink(f"/proc/{packer}/exe").endswith("/native/bin/kestav-onefile"))
            launcher.send_signal(signal.SIGTERM)
            self.assertEqual(launcher.wait(timeout=60), -signal.SIGTERM)
            for _ in range(600):
                if not os.path.exists(f"/proc/{packer}"):
                    break
                time.sleep(0.05)
            self.assertFalse(os.path.exists(f"/proc/{packer}"), "the packer outlived the launcher")
        finally:
            launcher.kill()
            launcher.wait()
            if packer is not None and os.path.exists(f"/proc/{packer}"):
                os.kill(packer, signal.SIGKILL)

    def test_another_host_is_told_which_hosts_have_a_packer(self):
        preload = os.path.join(PROJECT, "other_host.js")
        with open(preload, "w") as f:
            f.write("Object.defineProperty(process, 'platform', { value: 'darwin' });\n"
                    "Object.defineProperty(process, 'arch', { value: 'arm64' });\n")
        bin_entry = os.path.join(PROJECT, "node_modules", "kestav-onefile", "bin", "kestav-onefile.js")
        result = in_project(["node", "--require", preload, bin_entry, "--version"])
        self.assertEqual(result.status, 1, result)
        for name in ("darwin-arm64", "linux-x64", "win32-x64"):
            self.assertIn(name, result.stderr)
        api = node("const k = require('kestav-onefile');\n"
                   "k.list('x.exe').then(() => console.log('null'), (e) => console.log(JSON.stringify(e.message)));\n",
                   preload=preload)
        self.assertIn("linux-x64 and win32-x64", api.json)


class Api(unittest.TestCase):
    """require('kestav-onefile') and import."""

    def setUp(self):
        self.work = scratch()

    def tearDown(self):
        shutil.rmtree(self.work)

    def test_pack_gives_npx_bytes_and_the_result_runs(self):
        through_npx = os.path.join(self.work, "npx.exe")
        self.assertEqual(npx("pack", ARGS.app, "-o", through_npx, "--main", "hello.exe", "--quiet").status, 0)
        through_api = os.path.join(self.work, "api.exe")
        result = node(f"""
const {{ pack }} = require('kestav-onefile');
pack({{ appDir: {json.dumps(ARGS.app)}, output: {json.dumps(through_api)}, main: 'hello.exe' }})
  .then((r) => console.log(JSON.stringify(r)), (e) => {{ console.error(e); process.exit(3); }});
""")
        self.assertEqual(result.status, 0, result)
        self.assertEqual(result.json["output"], through_api)
        self.assertIn("3 files", result.json["stderr"])  # the summary line, captured
        self.assertTrue(filecmp.cmp(through_npx, through_api, shallow=False))
        self.assertTrue(filecmp.cmp(through_api, reference(ARGS.app, os.path.join(self.work, "ref.exe"),
                                                           "--main", "hello.exe"), shallow=False))
        code, out, _ = drive(ARGS, through_api, "api.exe --exit 7", self.work)
        self.assertEqual(code, 7, out)
        self.assertIn("Hello from greeting.dll", out)

    def test_options_go_to_the_packer_as_given(self):
        app = make_application(ARGS.app, os.path.join(self.work, "app"))
        output = os.path.join(self.work, "look.exe")
        product = "My \"App\" $HOME `x`; ü"
        options = {"appDir": app, "output": output, "main": "hello.exe", "exclude": ["data/*", "lib/blob.bin"],
                   "versionInfo": {"ProductName": product, "FileVersion": "2.1.0.3"}, "windows": True,
                   "cache": True, "level": 3, "threads": 2, "noChecksum": True, "quiet": True,
                   "executionLevel": "highestAvailable", "console": False, "fast": False}
        result = node(f"""
require('kestav-onefile').pack({json.dumps(options)})
  .then((r) => console.log(JSON.stringify(r)), (e) => {{ console.error(e.message); process.exit(3); }});
""")
        self.assertEqual(result.status, 0, result)
        # Quiet: no summary, only the one warning that a cached program asking
        # for elevation extracts on every elevated start.
        self.assertEqual([line.split(":")[0] for line in result.json["stderr"].splitlines()], ["warning"],
                         result.json["stderr"])
        expected = reference(app, os.path.join(self.work, "ref.exe"), "--main", "hello.exe",
                             "--exclude", "data/*", "--exclude", "lib/blob.bin",
                             "--version-info", f"ProductName={product}", "--version-info", "FileVersion=2.1.0.3",
                             "--windows", "--cache", "--level", "3", "--threads", "2", "--no-checksum",
                             "--execution-level", "highestAvailable")
        self.assertTrue(filecmp.cmp(output, expected, shallow=False))
        strings = {}
        for info in pefile.PE(output).FileInfo[0]:
            for table in getattr(info, "StringTable", []):
                strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
        self.assertEqual(strings.get("ProductName"), product)

    def test_missing_folder_rejects_with_the_packers_message_and_status(self):
        missing = os.path.join(self.work, "no such folder")
        result = node(f"""
require('kestav-onefile').pack({{ appDir: {json.dumps(missing)}, output: 'out.exe' }})
  .then(() => console.log('null'),
        (e) => console.log(JSON.stringify({{ error: e instanceof Error, message: e.message, exitCode: e.exitCode }})));
""")
        self.assertEqual(result.json, {"error": True, "exitCode": 2,
                                       "message": f"kestav-onefile: {missing}: no such directory"})

    def test_an_unknown_option_or_a_wrong_value_throws_at_once(self):
        output = os.path.join(self.work, "never.exe")
        for options, named in (({"outptu": "x.exe"}, "outptu"), ({"level": "19"}, "level"),
                               ({"exclude": "*.pdb"}, "exclude"), ({"cache": 1}, "cache"),
                               ({"versionInfo": {"A=B": "c"}}, "versionInfo"), ({"noSignInner": "yes"}, "noSignInner"),
                               ({"signCommand": ["osslsigncode"]}, "signCommand")):
            with self.subTest(options=options):
                options = dict({"appDir": ARGS.app, "output": output, "main": "hello.exe"}, **options)
                result = node(f"""
const {{ pack }} = require('kestav-onefile');
let outcome;
try {{ pack({json.dumps(options)}); outcome = 'returned'; }}
catch (e) {{ outcome = {{ type: e.constructor.name, message: e.message }}; }}
console.log(JSON.stringify(outcome));
""")
                self.assertEqual(result.json["type"], "TypeError", result)
                self.assertIn(named, result.json["message"])
        self.assertFalse(os.path.exists(output))

    def test_signing_options_reach_the_packer_and_list_tells_signed_entries(self):
        key, cert, made = signing_certificate(self.work)
        self.assertEqual(made.status, 0, made)
        output = os.path.join(self.work, "signed.exe")
        command = f"osslsigncode sign -certs '{cert}' -key '{key}' -n kestav -in {{in}} -out {{out}}"
        result = node(f"""
const k = require('kestav-onefile');
k.pack({{ appDir: {json.dumps(ARGS.app)}, output: {json.dumps(output)}, main: 'hello.exe', quiet: true,
         signCommand: {json.dumps(command)}, signName: 'ignored with a command' }})
  .then(() => 'packed', (e) => ({{ message: e.message, exitCode: e.exitCode }}))
  .then((packed) => k.list({json.dumps(output)}).then((listed) => console.log(JSON.stringify({{ packed, entries: listed.entries }})),
                                               () => console.log(JSON.stringify({{ packed }}))));
""")
        self.assertEqual(result.json["packed"]["exitCode"], 2, "--sign-name is refused with --sign-command")
        self.assertIn("--sign-name", result.json["packed"]["message"])
        result = node(f"""
const k = require('kestav-onefile');
k.pack({{ appDir: {json.dumps(ARGS.app)}, output: {json.dumps(output)}, main: 'hello.exe', quiet: true,
         signCommand: {json.dumps(command)} }})
  .then(() => k.list({json.dumps(output)})).then((listed) => console.log(JSON.stringify(listed.entries)));
""")
        signed = {e["name"]: e.get("signed") for e in result.json}
        self.assertEqual(signed, {"hello.exe": True, "greeting.dll": True, "data\\message.txt": None})
        verified = run(["osslsigncode", "verify", "-CAfile", cert, "-in", output])
        self.assertEqual(verified.status, 0, verified)

    def test_list_verify_and_extract(self):
        app = make_application(ARGS.app, os.path.join(self.work, "app"))
        packed = reference(app, os.path.join(self.work, "app.exe"), "--main", "hello.exe")
        damaged = os.path.join(self.work, "damaged.exe")
        data = bytearray(open(packed, "rb").read())
        data[len(data) // 2] ^= 0xFF
        open(damaged, "wb").write(data)
        target = os.path.join(self.work, "extracted")
        result = node(f"""
const k = require('kestav-onefile');
const settle = (p) => p.then((r) => ({{ ok: r }}), (e) => ({{ failed: {{ message: e.message, exitCode: e.exitCode }} }}));
Promise.all([settle(k.list({json.dumps(packed)})), settle(k.verify({json.dumps(packed)})),
             settle(k.verify({json.dumps(damaged)})), settle(k.extract({json.dumps(packed)}, {json.dumps(target)}))])
  .then((r) => console.log(JSON.stringify(r)));
""")
        listed, verified, refused, extracted = result.json
        entries = listed["ok"]["entries"]
        files = tree_files(app)
        self.assertEqual(entries[0], {"name": "hello.exe", "size": len(files["hello.exe"]), "main": True,
                                      "signed": False})
        self.assertEqual({e["name"] for e in entries if "signed" in e}, {"hello.exe", "greeting.dll"},
                         "only the PE images say whether they are signed")
        self.assertEqual({e["name"].replace("\\", "/"): e["size"] for e in entries},
                         {name: len(data) for name, data in files.items()})
        self.assertTrue(all(not e["main"] for e in entries[1:]))
        self.assertIn("ok", verified["ok"]["stdout"])
        self.assertEqual(refused["failed"]["exitCode"], run([ARGS.tool, "verify", damaged]).status)
        self.assertNotEqual(refused["failed"]["exitCode"], 0)
        self.assertIn(damaged, refused["failed"]["message"])
        self.assertEqual(extracted["ok"]["directory"], target)
        self.assertEqual(tree_files(target), files)

    def test_import_gives_the_same_functions(self):
        result = node("""
import * as named from 'kestav-onefile';
import whole from 'kestav-onefile';
import { createRequire } from 'module';
const required = createRequire(import.meta.url)('kestav-onefile');
const names = ['pack', 'list', 'verify', 'extract', 'packerPath'];
console.log(JSON.stringify(names.map((n) => typeof named[n] === 'function' && named[n] === required[n]
                                            && whole[n] === required[n])));
""", name="script.mjs")
        self.assertEqual(result.json, [True] * 5, result)


class Declarations(unittest.TestCase):
    """lib/index.d.ts, read by TypeScript's checker in strict mode."""

    def check(self, source):
        path = os.path.join(PROJECT, "use.ts")
        with open(path, "w") as f:
            f.write(source)
        return in_project(["tsc", "--noEmit", "--strict", "--module", "node16", "--moduleResolution", "node16",
                           "--target", "es2020", path])

    def test_the_api_as_declared(self):
        result = self.check("""
import { pack, list, verify, extract, PackerError } from 'kestav-onefile';
async function build(): Promise<number> {
  const packed = await pack({ appDir: 'dist/app', output: 'App.exe', main: 'app.exe', exclude: ['**/*.pdb'],
                              cache: true, icon: 'app.ico', versionInfo: { ProductName: 'App', FileVersion: '1.2.3.4' },
                              executionLevel: 'asInvoker', level: 19, fast: false, threads: 4, quiet: true,
                              depfile: 'App.d', console: true, windows: false, noChecksum: false, stub: 's.exe' });
  const listed = await list(packed.output);
  await verify(packed.output);
  const extracted = await extract(packed.output, 'out');
  try { await verify('x.exe'); } catch (e) { const failure = e as PackerError; return failure.exitCode ?? -1; }
  return listed.entries.filter((entry) => entry.main).length + extracted.directory.length;
}
build();
""")
        self.assertEqual(result.status, 0, result)

    def test_an_unknown_option_is_a_type_error(self):
        for mistake, named in (("{ appDir: 'a', output: 'b', outptu: 'c' }", "outptu"),
                               ("{ appDir: 'a' }", "output"),
                               ("{ appDir: 'a', output: 'b', executionLevel: 'root' }", "root"),
                               ("{ appDir: 'a', output: 'b', versionInfo: { Product: 'x' } }", "Product")):
            with self.subTest(mistake=mistake):
                result = self.check(f"import {{ pack }} from 'kestav-onefile';\npack({mistake});\n")
                self.assertNotEqual(result.status, 0, result)
                self.assertIn(named, result.stdout)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for name in ("--package", "--version", "--tool", "--stub", "--app", "--wine-run", "--driver"):
        parser.add_argument(name, required=True)
    ARGS = parser.parse_args()
    for tool in ("npm", "npx", "node", "tsc", "file"):
        if shutil.which(tool) is None:
            print(f"{tool} is missing (scripts/install-deps.sh installs it)")
            return 1
    program = unittest.main(argv=[sys.argv[0], "-v"], exit=False)
    return 0 if program.result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
