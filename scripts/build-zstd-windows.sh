#!/usr/bin/env bash
# Fetches zstd's original source from Debian's source package and builds two
# static libraries for x86-64 Windows with the mingw-w64 cross compiler:
#   DEPS/zstd-windows/decoder  decompression only: what the launcher links
#   DEPS/zstd-windows/full     with compression: for the Windows-side tests
# Each holds include/ and lib/libzstd.a. Nothing is rebuilt when both exist.
#
# The source comes through a private apt configuration that reuses this
# machine's Debian archive entries as deb-src entries, so the system's own
# sources are left untouched.
set -euo pipefail
# A failing command says what it was, whatever it printed itself.
trap 'echo "build-zstd-windows.sh: failed (status $?) at line $LINENO: $BASH_COMMAND" >&2' ERR

deps=${1:?usage: build-zstd-windows.sh DEPS_DIR}
out=$deps/zstd-windows
if [ -f "$out/decoder/lib/libzstd.a" ] && [ -f "$out/full/lib/libzstd.a" ]; then
  exit 0
fi

src=$deps/zstd-source
mkdir -p "$src"
if ! ls "$src"/libzstd_*.orig.tar.* >/dev/null 2>&1; then
  apt_dir=$deps/apt
  mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  : > "$apt_dir/sources/none.list"
  # Turn every main-archive stanza of the system's deb822 sources into deb-src.
  # Security stanzas are left out: their pool does not always hold the
  # original tarball.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /Types:[^\n]*deb/ && !/-security/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
      "$f" > "$apt_dir/sources/$(basename "$f")"
  done
  # One-line style entries, for machines that still use sources.list.
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | grep -v -- '-security' \
      | sed 's/^deb /deb-src /' > "$apt_dir/sources/none.list" || true
  fi
  apt_opts=(-o Dir::Etc::SourceList="$apt_dir/sources/none.list"
            -o Dir::Etc::SourceParts="$apt_dir/sources"
            -o Dir::State::Lists="$apt_dir/lists"
            -o Dir::Cache="$apt_dir/cache"
            -o APT::Sandbox::User=root)
  apt-get "${apt_opts[@]}" update -q >/dev/null
  (cd "$src" && apt-get "${apt_opts[@]}" source --download-only -q libzstd >/dev/null)
fi

tarball=$(ls "$src"/libzstd_*.orig.tar.* | head -n 1)
work=$deps/zstd-build
rm -rf "$work"
mkdir -p "$work"
tar -xf "$tarball" -C "$work"
tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)

build_variant() { # NAME EXTRA_MAKE_ARGS...
  local name=$1; shift
  make -s -C "$tree/lib" clean >/dev/null
  if ! make -s -C "$tree/lib" -j"$(nproc)" libzstd.a \
      CC=x86_64-w64-mingw32-gcc AR=x86_64-w64-mingw32-ar \
      ZSTD_LEGACY_SUPPORT=0 ZSTD_LIB_DEPRECATED=0 "$@" >"$work/$name.log" 2>&1; then
    cat "$work/$name.log" >&2
    exit 1
  fi
  rm -rf "${out:?}/$name"
  mkdir -p "$out/$name/include" "$out/$name/lib"
  cp "$tree/lib/libzstd.a" "$out/$name/lib/"
  cp "$tree/lib/zstd.h" "$tree/lib/zstd_errors.h" "$tree/lib/zdict.h" "$out/$name/include/"
}
build_variant decoder ZSTD_LIB_COMPRESSION=0 ZSTD_LIB_DICTBUILDER=0
# With its worker threads (Windows threads), so that the packer built for
# Windows writes the same frames as the Linux one.
build_variant full MOREFLAGS=-DZSTD_MULTITHREAD
rm -rf "$work"
echo "zstd for Windows: $out"
