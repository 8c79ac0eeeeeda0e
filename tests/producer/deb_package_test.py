"""The Debian package of the build tree, as a user gets it: `cpack -G DEB`
run in the build tree, the package's fields and files read with dpkg-deb,
lintian's verdict on it (when lintian is installed), its man page read with
man, its Depends compared with the libraries the packed program really needs, and the
package unpacked into a scratch root with `dpkg -x`, whose tool packs the
example application with the stub beside it, whose CMake package finds
everything below that root, and whose output runs under Wine."""
import argparse
import filecmp
import gzip
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "harness"))
from e2e_common import run, scratch  # noqa: E402
from windows_paths import windows_path  # noqa: E402

parser = argparse.ArgumentParser()
for name in ("--cpack", "--cmake", "--build", "--version", "--tool", "--stub", "--app",
             "--consumer", "--wine-run", "--driver"):
    parser.add_argument(name, required=True)
ARGS = parser.parse_args()
failures = []

TOOL = "usr/bin/kestav-onefile"
STUB = "usr/share/kestav-onefile/kestav-launcher.exe"
CMAKE_DIR = "usr/lib/cmake/KestavOnefile"
TOOLCHAIN = "usr/share/kestav-onefile/cmake/mingw-w64-x86_64.cmake"
MAN_PAGE = "usr/share/man/man1/kestav-onefile.1.gz"
DOCS = ("usr/share/doc/kestav-onefile/copyright", "usr/share/doc/kestav-onefile/changelog.gz")


def check(condition, what, detail=None):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        if detail is not None:
            print("     " + str(detail).replace("\n", "\n     "))
        failures.append(what)
    return condition


def make_package(work):
    result = run([ARGS.cpack, "-G", "DEB", "-B", os.path.join(work, "cpack")], cwd=ARGS.build)
    debs = [name for name in os.listdir(os.path.join(work, "cpack")) if name.endswith(".deb")] \
        if result.status == 0 else []
    if not check(len(debs) == 1, "cpack -G DEB in the build tree writes one .deb", result):
        return None
    return os.path.join(work, "cpack", debs[0])


def check_fields(deb):
    fields = {}
    for name in ("Package", "Version", "Architecture", "Depends", "Maintainer", "Section", "Priority"):
        fields[name] = run(["dpkg-deb", "-f", deb, name]).stdout.strip()
    architecture = run(["dpkg", "--print-architecture"]).stdout.strip()
    check(fields["Package"] == "kestav-onefile", "the package is kestav-onefile", fields)
    cache = open(os.path.join(ARGS.build, "CMakeCache.txt"), encoding="utf-8").read()
    maintainer = re.search(r"^KESTAV_PACKAGE_MAINTAINER:STRING=(.*)$", cache, re.M)
    check(maintainer is not None and fields["Maintainer"] == maintainer.group(1),
          "its maintainer is the build's KESTAV_PACKAGE_MAINTAINER", fields)
    check((fields["Section"], fields["Priority"]) == ("devel", "optional"), "section devel, priority optional",
          fields)
    check(fields["Version"] == ARGS.version, f"its version is the project's, {ARGS.version}", fields)
    check(fields["Architecture"] == architecture, f"its architecture is the host's, {architecture}",
          fields)
    return fields["Depends"]


def check_files(deb):
    """Every file of the package (dpkg-deb -c): the three places and nothing
    else, owned by root, the tool executable."""
    listing = run(["dpkg-deb", "-c", deb]).stdout.splitlines()
    files = {}
    for line in listing:
        mode, owner, _size, _date, _time, path = line.split(None, 5)
        if not mode.startswith("d"):
            files[path[2:] if path.startswith("./") else path] = (mode, owner)
    check(files.get(TOOL, ("",))[0] == "-rwxr-xr-x", f"/{TOOL}, executable", listing)
    check(files.get(STUB, ("",))[0] == "-rw-r--r--", f"/{STUB}", listing)
    for name in ("KestavOnefileConfig.cmake", "KestavOnefileConfigVersion.cmake"):
        check(f"{CMAKE_DIR}/{name}" in files, f"/{CMAKE_DIR}/{name}", listing)
    for path in (TOOLCHAIN, MAN_PAGE) + DOCS:
        check(files.get(path, ("",))[0] == "-rw-r--r--", f"/{path}", listing)
    stray = [path for path in files
             if path not in (TOOL, STUB, TOOLCHAIN, MAN_PAGE) + DOCS and not path.startswith(CMAKE_DIR + "/")]
    check(not stray, "no other file in the package", stray)
    check(all(owner == "root/root" for _, owner in files.values()), "every file owned by root",
          listing)


def check_lintian(deb):
    """lintian, Debian's own check of a package, finds no error in it;
    its warnings are printed."""
    if shutil.which("lintian") is None:
        print("skip lintian is not installed (scripts/install-deps.sh installs it)")
        return
    result = run(["lintian", "--fail-on", "error", "--display-info", deb])
    tags = [line for line in result.stdout.splitlines() if re.match(r"^[EWIP]: ", line)]
    for tag in tags:
        print("     lintian: " + tag)
    check(result.status == 0 and not any(tag.startswith("E: ") for tag in tags),
          "lintian reports no error", result)


def check_documents(root):
    """The man page is the tool's own help, and man reads it; the changelog
    and copyright are in Debian's formats."""
    page = os.path.join(root, MAN_PAGE)
    rendered = run(["man", "--warnings", "-E", "UTF-8", "-l", page], env=dict(os.environ, MANWIDTH="80"))
    check(rendered.status == 0 and rendered.stderr == "" and "kestav-onefile - pack a Windows application"
          in rendered.stdout and "verify EXE" in rendered.stdout and "--execution-level L" in rendered.stdout,
          "man reads the man page without a warning: the name, the commands, pack's options", rendered)
    plain = os.path.join(os.path.dirname(root), "changelog")
    with open(plain, "wb") as f:
        f.write(gzip.decompress(open(os.path.join(root, DOCS[1]), "rb").read()))
    changelog = run(["dpkg-parsechangelog", "-l", plain, "-S", "Version"])
    check(changelog.stdout.strip() == ARGS.version, "the changelog's latest entry is this version", changelog)
    copyright_text = open(os.path.join(root, DOCS[0]), encoding="utf-8").read()
    check(copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"),
          "the copyright file is in the machine-readable format")


def owning_package(library_path):
    """The installed Debian package that holds a library file, asked of dpkg
    under the path and, on a merged /usr, under its other spelling."""
    spellings = [library_path]
    if library_path.startswith("/usr/"):
        spellings.append(library_path[len("/usr"):])
    else:
        spellings.append("/usr" + library_path)
    for path in spellings:
        result = run(["dpkg", "-S", path])
        if result.status == 0:
            return result.stdout.split(":")[0].strip()
    return None


def needed_packages(program):
    """The packages that hold the shared libraries the program names
    (DT_NEEDED), each resolved to a file as the dynamic loader does."""
    dynamic = run(["readelf", "-d", program]).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
    resolved = dict(re.findall(r"^\s*(\S+) => (\S+)", run(["ldd", program]).stdout, re.M))
    packages = {}
    for library in needed:
        packages[library] = owning_package(resolved[library]) if library in resolved else None
    return packages


def check_depends(depends, root):
    declared = {alternative.split("(")[0].strip()
                for clause in depends.split(",") for alternative in clause.split("|")
                if alternative.strip()}
    needed = needed_packages(os.path.join(root, TOOL))
    check(None not in needed.values(), "every library the tool needs belongs to a package", needed)
    check("libzstd1" in declared, "Depends names libzstd1", depends)
    check(declared == set(needed.values()),
          "Depends names exactly the packages of the libraries the tool links against",
          f"Depends: {depends}\nneeded: {needed}")


def check_installed_tool(root, work):
    """The unpacked tool, run from the scratch root, packs with the stub it
    finds beside itself: the same executable, byte for byte, as the build
    tree's tool with the build's stub."""
    tool = os.path.join(root, TOOL)
    version = run([tool, "--version"])
    check(version.status == 0 and ARGS.version in version.stdout,
          "the unpacked tool runs and reports the project's version", version)
    check(filecmp.cmp(os.path.join(root, STUB), ARGS.stub, shallow=False),
          "the packaged stub is the build's stub, byte for byte")

    packed = os.path.join(work, "installed.exe")
    result = run([tool, "pack", ARGS.app, "-o", packed, "--main", "hello.exe", "--quiet"])
    if not check(result.status == 0, "the unpacked tool packs the example without --stub", result):
        return None
    reference = os.path.join(work, "reference.exe")
    run([ARGS.tool, "pack", ARGS.app, "-o", reference, "--main", "hello.exe", "--stub", ARGS.stub,
         "--quiet"])
    check(filecmp.cmp(packed, reference, shallow=False),
          "its output equals the build tool's with the build's stub")
    verify = run([tool, "verify", packed])
    check(verify.status == 0, "the unpacked tool verifies its output", verify)
    listing = run([tool, "list", packed]).stdout
    entries = re.findall(r"^([* ]) \d+\t([^\t\n]+)", listing, re.M)
    expected = {os.path.relpath(os.path.join(d, n), ARGS.app).replace("/", "\\")
                for d, _, names in os.walk(ARGS.app) for n in names}
    check(entries[:1] == [("*", "hello.exe")] and {name for _, name in entries} == expected,
          "list shows every file of the example, hello.exe first and marked", listing)

    # Without the stub beside it the tool looks there, below the scratch root,
    # and nowhere in the build tree.
    bare = os.path.join(work, "bare")
    os.makedirs(os.path.join(bare, "usr", "bin"))
    shutil.copy2(tool, os.path.join(bare, TOOL))
    missing = run([os.path.join(bare, TOOL), "pack", ARGS.app, "-o",
                   os.path.join(work, "bare.exe"), "--main", "hello.exe", "--quiet"])
    check(missing.status != 0 and os.path.join(bare, STUB) in missing.stderr,
          "a tool without its stub beside it refuses, naming where it looked", missing)
    return packed


def check_cmake_package(root, work, expected_output):
    """find_package() with the scratch root's /usr as prefix finds the
    package there, and what it points to is below that same /usr."""
    build = os.path.join(work, "consumer")
    configure = run([ARGS.cmake, "-S", ARGS.consumer, "-B", build,
                     "-DCMAKE_PREFIX_PATH=" + os.path.join(root, "usr"),
                     "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF",
                     "-DEXPECTED_VERSION=" + ARGS.version, "-DAPP=" + ARGS.app])
    if not check(configure.status == 0, "a project finds the unpacked CMake package", configure):
        return
    found = dict(line.split("=", 1) for line in
                 open(os.path.join(build, "found.txt")).read().splitlines())
    real = os.path.realpath
    check(real(found["config_dir"]) == real(os.path.join(root, CMAKE_DIR)),
          f"it is found at /{CMAKE_DIR} below the root", found)
    check(found["version"] == ARGS.version, "its version is the project's", found)
    for key, place in (("imported_tool", TOOL), ("executable", TOOL), ("stub", STUB)):
        check(real(found[key]) == real(os.path.join(root, place)),
              f"{key} points to /{place} below the root", found)
    built = run([ARGS.cmake, "--build", build])
    output = os.path.join(build, "hello-onefile.exe")
    if check(built.status == 0 and os.path.exists(output),
             "kestav_add_onefile() packs with the unpacked tool", built) and expected_output:
        check(filecmp.cmp(output, expected_output, shallow=False),
              "its output equals the unpacked tool's")


def check_runs(packed, work):
    """The output of the unpacked tool runs under Wine: the example's own
    output, and its exit code read on the Windows side."""
    out, err = os.path.join(work, "stdout.bin"), os.path.join(work, "stderr.bin")
    temp = os.path.join(work, "temp")
    os.makedirs(temp)
    windows_temp = windows_path(temp)
    result = run([ARGS.wine_run, ARGS.driver, "--stdout", out, "--stderr", err,
                  "--set", "TMP=" + windows_temp, "--set", "TEMP=" + windows_temp,
                  packed, "installed.exe --exit 7"])
    text = open(out, "rb").read().decode("utf-8", "replace") if os.path.exists(out) else ""
    check("exit-code 7" in result.stdout.splitlines() and "Hello from greeting.dll" in text,
          "the packed example runs under Wine and ends with its own exit code",
          f"{result}\nprogram stdout: {text}")
    check(os.listdir(temp) == [], "and its target directory is gone", os.listdir(temp))


def main():
    work = scratch()
    try:
        deb = make_package(work)
        if deb is None:
            return 1
        depends = check_fields(deb)
        check_files(deb)
        check_lintian(deb)
        root = os.path.join(work, "root")
        unpack = run(["dpkg", "-x", deb, root])
        if not check(unpack.status == 0, "dpkg -x unpacks the package into a scratch root", unpack):
            return 1
        check_depends(depends, root)
        check_documents(root)
        packed = check_installed_tool(root, work)
        check_cmake_package(root, work, packed)
        if packed:
            check_runs(packed, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("failed: " + "; ".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
