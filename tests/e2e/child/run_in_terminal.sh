#!/bin/sh
# run_in_terminal.sh WINE_RUN PROGRAM LOG: runs a Windows program under Wine
# inside a pseudo-terminal, so that Wine gives it a console, with its output
# in LOG (the terminal itself would get Wine's cursor-control sequences);
# prints LOG and ends with the program's exit status.
wine_run=$1 program=$2 log=$3
script -qec "'$wine_run' '$program' >'$log' 2>&1" /dev/null
status=$?
cat "$log"
exit $status
