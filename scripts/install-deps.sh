#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine, and builds the
# Windows zstd libraries from Debian's own zstd source package.
#
# Idempotent: packages that are present are not installed again, and the zstd
# libraries are rebuilt only when they are missing. Runs as root or through sudo.
#
#   scripts/install-deps.sh            packages and zstd for Windows
#   KESTAV_DEPS_DIR=DIR scripts/...    keep the zstd source and builds in DIR
#                                      (default: .deps in the repository)
set -euo pipefail
# A failing command says what it was, whatever it printed itself.
trap 'echo "install-deps.sh: failed (status $?) at line $LINENO: $BASH_COMMAND" >&2' ERR

repo=$(cd "$(dirname "$0")/.." && pwd)
deps=${KESTAV_DEPS_DIR:-$repo/.deps}

packages=(
  build-essential cmake ninja-build git ca-certificates xz-utils
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  wine64 libzstd-dev zstd googletest python3 python3-pefile
  dpkg-dev bsdutils osslsigncode openssl hyperfine clang libclang-rt-14-dev icoutils
  time lintian help2man man-db xvfb xdotool strace
)

# The npm package and the Windows zip: Node and npm (Debian's, where no node or
# npm is installed yet), TypeScript's checker for the declaration file, file(1)
# and unzip for their tests.
packages+=(node-typescript file unzip)
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

"$repo/scripts/build-zstd-windows.sh" "$deps"
