#!/usr/bin/env bash
# The main job: builds everything, packs the example application
# (examples/hello: hello.exe, greeting.dll, data\message.txt) into one
# executable with the real packer, and runs it under Wine through driver.exe,
# which shows the application's output and its full 32-bit exit code.
#   scripts/run-example.sh [BUILD_DIR]     (default: build)
#   KESTAV_DEPS_DIR=DIR scripts/...        zstd for Windows kept in DIR (default: .deps)
# The configure and build steps write their output to BUILD_DIR/logs/; a
# step that fails says which, and shows the end of its log.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
. "$repo/scripts/steps.sh"

step_visible "installing the dependencies" "$repo/scripts/install-deps.sh"
step_logged configure "$build" cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DKESTAV_DEPS_DIR=$KESTAV_DEPS_DIR"
step_logged build "$build" cmake --build "$build"

app="$build/windows/examples/hello/app"
packed="$build/hello-onefile.exe"
echo "== packing $app"
step_visible "packing" "$build/bin/kestav-onefile" pack "$app" -o "$packed" --main hello.exe --quiet
step_visible "listing" "$build/bin/kestav-onefile" list "$packed"
step_visible "verifying" "$build/bin/kestav-onefile" verify "$packed"

echo "== running $packed under Wine: hello.exe --exit 0x2A"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
"$build/wine-run" "$build/windows/bin/driver.exe" \
    --stdout "$work/stdout" --stderr "$work/stderr" \
    "$packed" "hello-onefile.exe --exit 0x2A" >"$work/result" || status=$?
echo "-- standard output:"; cat "$work/stdout" 2>/dev/null || true
echo "-- standard error:"; cat "$work/stderr" 2>/dev/null || true
echo "-- driver: $(tr -d '\r' <"$work/result" | tr '\n' ' ')(driver status $status)"
if [ "$status" -ne 0 ] || ! tr -d '\r' <"$work/result" | grep -qx 'exit-code 42'; then
  echo "run-example.sh: running the packed example under Wine failed: expected exit-code 42" \
       "and driver status 0 (124: bad usage, 125: not started, 126: timed out)" >&2
  exit 1
fi
