#!/bin/sh
# check_attach_refusal.sh TOOL WORK_DIR STUB...: `kestav-onefile attach` must
# refuse every STUB (status 2, one message naming the missing resource data
# directory) and write no output.
tool=$1
work=$2
shift 2
rm -rf "$work" && mkdir -p "$work" || exit 1
printf 'QVH' > "$work/resource.bin"
failed=0
for stub in "$@"; do
  "$tool" attach "$stub" "$work/resource.bin" -o "$work/out.exe" 2> "$work/stderr"
  status=$?
  if [ $status -ne 2 ] || ! grep -q "no resource data directory" "$work/stderr" || [ -e "$work/out.exe" ]; then
    echo "FAIL $stub: status $status, stderr: $(cat "$work/stderr")"
    failed=1
  else
    echo "ok   $stub: $(cat "$work/stderr")"
  fi
  rm -f "$work/out.exe"
done
exit $failed
