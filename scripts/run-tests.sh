#!/usr/bin/env bash
# Installs what is missing, builds everything (native and cross-compiled) and
# runs every test: host tests natively, Windows tests under Wine.
#   scripts/run-tests.sh [BUILD_DIR]     (default: build)
#   KESTAV_DEPS_DIR=DIR scripts/...      zstd for Windows kept in DIR (default: .deps)
# Each step's output goes to the terminal; a step that fails says which.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
. "$repo/scripts/steps.sh"

step_visible "installing the dependencies" "$repo/scripts/install-deps.sh"
step_visible "the configure step" cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DKESTAV_DEPS_DIR=$KESTAV_DEPS_DIR"
step_visible "the build" cmake --build "$build"
step_visible "the tests (their full log: $build/Testing/Temporary/LastTest.log)" ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
