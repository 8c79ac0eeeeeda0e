#!/usr/bin/env bash
# The main job: builds the launcher stub and runs it under Wine.
#   scripts/run-example.sh [BUILD_DIR]     (default: build)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}

"$repo/scripts/install-deps.sh"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" >/dev/null

# The packer is not built yet, so there is no example application to pack:
# this runs the bare stub, which reports that it carries no payload.
set +e
"$build/wine-run" "$build/windows/bin/kestav-launcher.exe" | cat
status=${PIPESTATUS[0]}
set -e
echo "launcher exit status: $status"
