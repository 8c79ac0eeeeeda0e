#!/bin/sh
# The packer built for Windows, run under Wine, finds the stub beside itself
# and writes the same executable, byte for byte, as the Linux tool; also for
# a folder, file names and an output name beyond ASCII, whose files it then
# extracts again unchanged.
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

# Wine reads Unix file names and arguments in the locale's character set.
export LC_ALL=C.UTF-8
unicode="$work/Ünïcode app"
mkdir -p "$unicode/données"
cp -R "$app/." "$unicode/"
printf 'bonjour\n' > "$unicode/données/日本語 ü.txt"
"$linux_tool" pack "$unicode" -o "$work/linux-ü.exe" --main hello.exe --quiet
"$wine_run" "$windows_tool" pack "Z:$unicode" -o "Z:$work/windows-ü.exe" --main hello.exe --quiet
cmp "$work/linux-ü.exe" "$work/windows-ü.exe"
"$wine_run" "$windows_tool" list "Z:$work/windows-ü.exe" | grep -F 'données\日本語 ü.txt'
"$wine_run" "$windows_tool" extract "Z:$work/windows-ü.exe" -C "Z:$work/extrait é"
diff -r "$unicode" "$work/extrait é"
echo "names beyond ASCII: packed alike by both tools, listed and extracted by the Windows one"

# --sign-command through cmd /c: {in} and {out} quoted for cmd, its exit
# status and its result checked, nothing left behind on a failure.
if "$wine_run" "$windows_tool" pack "Z:$app" -o "Z:$work/signed.exe" --quiet \
    --sign-command "copy {in} {out} >nul" 2> "$work/copy.err"; then
  echo "a command that copies without signing was taken for a signer" >&2; exit 1
fi
grep -F "gave no signed file for" "$work/copy.err" | grep -F "hello.exe (what it wrote is a PE image without a signature)"
if "$wine_run" "$windows_tool" pack "Z:$app" -o "Z:$work/signed.exe" --quiet \
    --sign-command "exit 3 & rem {in}" 2> "$work/exit.err"; then
  echo "a failing command was taken for a signer" >&2; exit 1
fi
grep -F "failed (exit status 3) signing" "$work/exit.err"
test ! -e "$work/signed.exe"
echo "--sign-command runs through cmd, and its failures leave no output"
