#!/bin/sh
# Installs this build to a prefix, moves the prefix (the package must be
# relocatable), and builds a user's project (package_project/) that compiles
# its application with the mingw toolchain and packs it through
# find_package(KestavOnefile) and kestav_add_onefile(), with Ninja and with
# Unix Makefiles: the first clean build packs; a build with nothing changed
# packs nothing; a changed source, a changed data file and a file added to
# the application folder each pack again, and the packed program run under
# Wine shows the change. NO_CHECKSUM leaves the frame's checksum out; WINDOWS,
# ICON and VERSION_INFO reach the output (read back with pefile), and a
# changed icon packs again. Every project is cross-compiled with the toolchain
# file installed with the package, and the README's console example is built
# as it is written there: its test program left out, without a warning.
#   package_test.sh CMAKE BUILD_DIR WORK_DIR PROJECT_DIR WINE_RUN DRIVER PYTHON
set -eu
cmake=$1 build=$2 work=$3 project=$4 wine_run=$5 driver=$6 python=$7
icons="$(dirname "$0")/../harness/icon_files.py"
readme="$(dirname "$0")/../../README.md"
rm -rf "$work"
"$cmake" --install "$build" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/moved"
tool="$work/moved/bin/kestav-onefile"
toolchain="$work/moved/share/kestav-onefile/cmake/mingw-w64-x86_64.cmake"
test -x "$tool"
test -f "$work/moved/share/kestav-onefile/kestav-launcher.exe"
test -f "$toolchain"

fail() { echo "FAIL: $*"; exit 1; }
# The packed program's output, run under Wine by driver.exe.
run_packed() {
  mkdir -p "$work/temp"
  "$wine_run" "$driver" --stdout "$work/stdout.txt" --stderr "$work/stderr.txt" \
      --set "TMP=Z:$work/temp" --set "TEMP=Z:$work/temp" "$1" "${2:-hello-onefile.exe}" >"$work/driver.txt"
  tr -d '\r' <"$work/driver.txt" | grep -qx 'exit-code 0' || fail "the packed program: $(cat "$work/driver.txt")"
  tr -d '\r' <"$work/stdout.txt"
}
stamp() { stat -c %y "$1"; }
# "SUBSYSTEM FileDescription ProductVersion ICON-GROUPS" of an executable.
look() {
  "$python" - "$1" <<'PY'
import sys, pefile
pe = pefile.PE(sys.argv[1])
strings = {k.decode(): v.decode() for info in getattr(pe, "FileInfo", [[]])[0] if info.Key == b"StringFileInfo"
           for table in info.StringTable for k, v in table.entries.items()}
groups = [t for t in pe.DIRECTORY_ENTRY_RESOURCE.entries if t.id == 14]
print(pe.OPTIONAL_HEADER.Subsystem, strings.get("FileDescription"), strings.get("ProductVersion"),
      len(groups[0].directory.entries) if groups else 0)
PY
}

for generator in Ninja "Unix Makefiles"; do
  echo "== $generator"
  src="$work/src" out="$work/build"
  rm -rf "$src" "$out"
  cp -R "$project" "$src"
  "$python" "$icons" "$src/app.ico" 1 16 32
  "$cmake" -S "$src" -B "$out" -G "$generator" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_PREFIX_PATH="$work/moved" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DICON="$src/app.ico" >/dev/null
  packed="$out/hello-onefile.exe"

  # The first clean build: the application is built, then packed.
  "$cmake" --build "$out" >/dev/null
  "$tool" verify "$packed" >/dev/null
  "$tool" list "$packed" | head -1 | grep -q '^\* [0-9]*	hello.exe	unsigned$' || fail "hello.exe is not the main program"
  "$tool" list "$packed" | grep -q '	data\\note.txt$' || fail "the data file is not packed"
  run_packed "$packed" | grep -qx 'message: the first message' || fail "the first build's program"
  "$tool" verify "$packed" | grep -q 'bytes)$' || fail "the output lacks the content checksum"
  "$tool" verify "$out/hello-plain.exe" | grep -q 'no content checksum' || fail "NO_CHECKSUM kept the checksum"
  [ "$(look "$packed" | cut -d' ' -f1)" = 3 ] || fail "the console program's output is not a console launcher"
  [ "$(look "$out/hello-look.exe")" = "2 Hello, packed 2.5.0.1 1" ] || fail "the look: $(look "$out/hello-look.exe")"
  # CACHE packs in the cached mode; without it the mode is the temporary one.
  "$tool" list "$out/hello-cached.exe" | grep -q '^mode: cached in {LOCAL_APPDATA}\\kestav-onefile\\hello-[0-9a-f]\{16\}$' \
      || fail "CACHE did not pack in the cached mode"
  if "$tool" list "$packed" | grep -q '^mode:'; then fail "the output without CACHE has a mode line"; fi

  # Nothing changed: nothing is packed.
  before=$(stamp "$packed")
  sleep 0.1
  "$cmake" --build "$out" >/dev/null
  [ "$(stamp "$packed")" = "$before" ] || fail "a build with nothing changed packed again"

  # A changed source: built and packed again, and the new program is in it.
  sed -i 's/the first message/the second message/' "$src/message.c"
  "$cmake" --build "$out" >/dev/null
  [ "$(stamp "$packed")" != "$before" ] || fail "a changed source did not pack again"
  output=$(run_packed "$packed")
  echo "$output" | grep -qx 'message: the second message' || fail "the new program is not packed: $output"
  echo "$output" | grep -qx 'note: the first note' || fail "the note: $output"

  # A changed data file, copied by its own target into the folder.
  before=$(stamp "$packed")
  sleep 0.1
  printf 'the second note\n' >"$src/data/note.txt"
  "$cmake" --build "$out" >/dev/null
  [ "$(stamp "$packed")" != "$before" ] || fail "a changed data file did not pack again"
  run_packed "$packed" | grep -qx 'note: the second note' || fail "the new note is not packed"

  # A file added to the folder, and one that EXCLUDE leaves out.
  before=$(stamp "$packed")
  sleep 0.1
  printf 'added\n' >"$out/app/data/added.txt"
  printf 'log\n' >"$out/app/data/build.log"
  "$cmake" --build "$out" >/dev/null
  [ "$(stamp "$packed")" != "$before" ] || fail "a file added to the folder did not pack again"
  "$tool" list "$packed" | grep -q '	data\\added.txt$' || fail "the added file is not packed"
  if "$tool" list "$packed" | grep -q 'build.log'; then fail "EXCLUDE did not leave build.log out"; fi

  # A changed icon packs the output that has it again.
  before=$(stamp "$out/hello-look.exe")
  sleep 0.1
  "$python" "$icons" "$src/app.ico" 2 16 32 48
  "$cmake" --build "$out" >/dev/null
  [ "$(stamp "$out/hello-look.exe")" != "$before" ] || fail "a changed icon did not pack again"
done
# The README's console example, its CMakeLists.txt taken from the README.
echo "== the README's example"
example="$work/example"
rm -rf "$example" && mkdir -p "$example"
awk '/^```cmake$/ { block = ""; inside = 1; next }
     /^```$/ && inside { if (block ~ /project\(mytool C\)/) printf "%s", block; inside = 0; next }
     inside { block = block $0 "\n" }' "$readme" >"$example/CMakeLists.txt"
grep -q 'kestav_add_onefile(TARGET mytool_onefile' "$example/CMakeLists.txt" || fail "no console example in the README"
printf '#include <stdio.h>\nint main(void) { puts("mytool runs"); return 0; }\n' >"$example/main.c"
printf 'int main(void) { return 0; }\n' >"$example/test.c"
printf '[mytool]\n' >"$example/config.ini"
"$cmake" -S "$example" -B "$example/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_PREFIX_PATH="$work/moved" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/example-configure.txt" 2>&1 \
    || fail "the README's example does not configure: $(cat "$work/example-configure.txt")"
"$cmake" --build "$example/build" >"$work/example-build.txt" 2>&1 \
    || fail "the README's example does not build: $(cat "$work/example-build.txt")"
if grep -i 'warning' "$work/example-build.txt"; then fail "the README's example warns when it packs"; fi
listing=$("$tool" list "$example/build/mytool-onefile.exe")
printf '%s\n' "$listing" | head -1 | grep -q '^\* [0-9]*	mytool.exe	unsigned$' || fail "mytool.exe is not the main program: $listing"
printf '%s\n' "$listing" | grep -q '	data\\config.ini$' || fail "config.ini is not packed: $listing"
if printf '%s\n' "$listing" | grep -q 'mytool_test'; then fail "the test program is packed: $listing"; fi
run_packed "$example/build/mytool-onefile.exe" mytool-onefile.exe | grep -qx 'mytool runs' || fail "the README's example"
echo "package test passed"
