#!/bin/sh
# The packer built for Windows, run under Wine, finds the stub beside itself
# and writes the same executable, byte for byte, as the Linux tool.
# usage: windows_packer_test.sh WINE_RUN WINDOWS_TOOL LINUX_TOOL APP_DIR WORK_DIR
set -eu
wine_run=$1 windows_tool=$2 linux_tool=$3 app=$4 work=$5
rm -rf "$work"
mkdir -p "$work"
"$linux_tool" pack "$app" -o "$work/linux.exe" --main hello.exe --quiet
"$wine_run" "$windows_tool" pack "Z:$app" -o "Z:$work/windows.exe" --main hello.exe --quiet
"$wine_run" "$windows_tool" verify "Z:$work/windows.exe"
cmp "$work/linux.exe" "$work/windows.exe"
echo "the Windows packer's output equals the Linux packer's"
