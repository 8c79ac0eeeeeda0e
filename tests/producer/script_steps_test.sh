#!/usr/bin/env bash
# The steps of scripts/run-example.sh and run-tests.sh (scripts/steps.sh),
# run by bash: a failing step names itself, its command and status and,
# when logged, its log with the end of it shown, and ends the script with
# status 1; a step that passes goes on; KESTAV_DEPS_DIR defaults to .deps
# and is kept when set.
#   script_steps_test.sh REPO WORK_DIR
set -u
repo=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAIL: $*"; exit 1; }

# Runs BODY (bash) as a script named some-script.sh with steps.sh sourced;
# sets $output (stdout and stderr) and $status.
in_script() {
  output=$(bash -c 'repo=$1; shift; . "$repo/scripts/steps.sh"; eval "$1"' some-script.sh "$repo" "$1" 2>&1)
  status=$?
}

in_script "step_logged configure '$work/build' sh -c 'echo progress; echo boom >&2; exit 3'; echo not reached"
[ "$status" = 1 ] || fail "a failing logged step: status $status"
case $output in *"some-script.sh: the configure step failed (status 3): sh -c"*) ;; *) fail "no step named: $output";; esac
case $output in *"the end of its log, $work/build/logs/configure.log:"*boom*) ;; *) fail "no log shown: $output";; esac
case $output in *"not reached"*) fail "the script went on after a failed step";; esac
grep -qx progress "$work/build/logs/configure.log" || fail "the log lacks the step's output"

in_script "step_visible packing sh -c 'exit 2'; echo not reached"
[ "$status" = 1 ] || fail "a failing visible step: status $status"
case $output in *"some-script.sh: packing failed (status 2): sh -c exit 2"*) ;; *) fail "no step named: $output";; esac

in_script "step_logged build '$work/build' true; step_visible listing true; echo reached"
[ "$status" = 0 ] && [ "${output##*$'\n'}" = reached ] || fail "steps that pass: $status $output"

# The default, also when the suite itself runs with KESTAV_DEPS_DIR set.
unset KESTAV_DEPS_DIR
in_script 'echo "$KESTAV_DEPS_DIR"'
[ "$output" = "$repo/.deps" ] || fail "KESTAV_DEPS_DIR by default: $output"
output=$(KESTAV_DEPS_DIR=/elsewhere bash -c 'repo=$1; . "$repo/scripts/steps.sh"; bash -c "echo \$KESTAV_DEPS_DIR"' s "$repo")
[ "$output" = /elsewhere ] || fail "KESTAV_DEPS_DIR set, as the steps see it: $output"
rm -rf "$work"
echo "script steps test passed"
