# Steps of the scripts that never fail silently; sourced, not run. Each
# failing step names itself and where its output went, and exits 1.
# Sets KESTAV_DEPS_DIR (exported) to where the install script keeps zstd
# for Windows, so that the install script and the CMake configure agree.

script=$(basename "$0")
export KESTAV_DEPS_DIR=${KESTAV_DEPS_DIR:-$repo/.deps}

# step_visible WHAT COMMAND...: a step whose output goes to the terminal.
step_visible() {
  local what=$1 status=0
  shift
  "$@" || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$script: $what failed (status $status): $*" >&2
    exit 1
  fi
}

# step_logged NAME BUILD_DIR COMMAND...: a step whose output goes to
# BUILD_DIR/logs/NAME.log; on failure its last 40 lines are shown.
step_logged() {
  local name=$1 logs=$2/logs status=0
  shift 2
  mkdir -p "$logs"
  echo "== $name (log: $logs/$name.log)"
  "$@" >"$logs/$name.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "$script: the $name step failed (status $status): $*" >&2
    echo "$script: the end of its log, $logs/$name.log:" >&2
    tail -n 40 "$logs/$name.log" >&2
    exit 1
  fi
}
