#!/bin/sh
# What help2man reads to write the man page: the packer's --version, and for
# --help its help followed by each command's, each under a heading of its
# own. The table of commands gets two spaces before each description, which
# help2man needs to tell the two columns apart.
#   KESTAV_MAN_TOOL=path/to/kestav-onefile help_for_man.sh --help|--version
set -eu
tool=${KESTAV_MAN_TOOL:?}
if [ "${1:-}" != --help ]; then
  exec "$tool" "$@"
fi
"$tool" --help | sed 's/^\(  [a-z].\{25\}[^ ]\) \([^ ]\)/\1  \2/'
for command in pack payload attach list verify extract; do
  printf '\nThe %s command:\n\n' "$command"
  "$tool" "$command" --help
done
