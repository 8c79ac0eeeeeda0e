#!/bin/sh
# run_with_small_disk.sh DIR COMMAND...: mounts a 1 MiB tmpfs at DIR (as root,
# where the sandbox allows mount), runs COMMAND with KESTAV_SMALL_DISK=DIR in
# its environment (Wine hands it on to the Windows side), and unmounts it
# again. Where the mount is refused, COMMAND runs without the variable and
# the disk-full test reports itself skipped.
dir=$1
shift
mkdir -p "$dir"
if mount -t tmpfs -o size=1m kestav-small-disk "$dir" 2>/dev/null; then
  trap 'umount "$dir"' EXIT
  KESTAV_SMALL_DISK=$dir "$@"
  exit $?
fi
echo "run_with_small_disk: mount refused; the disk-full test is skipped" >&2
"$@"
