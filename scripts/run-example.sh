#!/usr/bin/env bash
# The main job: builds everything, packs the example application
# (examples/hello: hello.exe, greeting.dll, data\message.txt) into one
# executable with the real packer, and runs it under Wine through driver.exe,
# which shows the application's output and its full 32-bit exit code.
#   scripts/run-example.sh [BUILD_DIR]     (default: build)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}

"$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" >/dev/null

app="$build/windows/examples/hello/app"
packed="$build/hello-onefile.exe"
echo "== packing $app"
"$build/bin/kestav-onefile" pack "$app" -o "$packed" --main hello.exe --quiet
"$build/bin/kestav-onefile" list "$packed"
"$build/bin/kestav-onefile" verify "$packed"

echo "== running $packed under Wine: hello.exe --exit 0x2A"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
set +e
"$build/wine-run" "$build/windows/bin/driver.exe" \
    --stdout "$work/stdout" --stderr "$work/stderr" \
    "$packed" "hello-onefile.exe --exit 0x2A" >"$work/result"
status=$?
set -e
echo "-- standard output:"; cat "$work/stdout" 2>/dev/null || true
echo "-- standard error:"; cat "$work/stderr" 2>/dev/null || true
echo "-- driver: $(tr '\n' ' ' <"$work/result")(driver status $status)"
