#!/bin/sh
# The bench, in one command: builds the tree if needed and runs bench/run.py.
#   bench/run.sh [--quick | --smoke] [--build DIR] [--out DIR] [--packer PATH]
# Default build directory: build/ (configured with KESTAV_DEPS_DIR from the
# environment, or the tree's .deps). Results: BUILD/bench/results.md,
# BUILD/bench/chart.svg, BUILD/bench/results.json.
set -eu
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build
prev=
for arg in "$@"; do
  [ "$prev" = "--build" ] && build=$arg
  prev=$arg
done
if [ ! -f "$build/build.ninja" ] && [ ! -f "$build/Makefile" ]; then
  cmake -S "$repo" -B "$build" -G Ninja ${KESTAV_DEPS_DIR:+-DKESTAV_DEPS_DIR=$KESTAV_DEPS_DIR}
fi
cmake --build "$build" >/dev/null
exec /usr/bin/python3 "$repo/bench/run.py" --build "$build" "$@"
