#!/bin/sh
# Installs this build to a prefix, moves the prefix (the package must be
# relocatable), and builds a user's project that packs the example
# application through find_package(KestavOnefile) and kestav_add_onefile().
#   package_test.sh CMAKE BUILD_DIR WORK_DIR PROJECT_DIR APP_DIR
set -eu
cmake=$1 build=$2 work=$3 project=$4 app=$5
rm -rf "$work"
"$cmake" --install "$build" --prefix "$work/installed" >/dev/null
mv "$work/installed" "$work/moved"
test -x "$work/moved/bin/kestav-onefile"
test -f "$work/moved/share/kestav-onefile/kestav-launcher.exe"
"$cmake" -S "$project" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/moved" -DAPP="$app" >/dev/null
"$cmake" --build "$work/build"
"$work/moved/bin/kestav-onefile" verify "$work/build/hello-onefile.exe"
"$work/moved/bin/kestav-onefile" list "$work/build/hello-onefile.exe" | head -1 | grep -q '^\* [0-9]*	hello.exe$'
# CACHE packs in the cached mode; without it the mode is the temporary one.
"$work/moved/bin/kestav-onefile" list "$work/build/hello-cached.exe" | grep -q '^mode: cached in {LOCAL_APPDATA}\\kestav-onefile\\hello-[0-9a-f]\{16\}$'
! "$work/moved/bin/kestav-onefile" list "$work/build/hello-onefile.exe" | grep -q '^mode:'
echo "package test passed"
