# What the end-to-end scripts share, sourced after `set -euo pipefail`: a
# scratch folder $work, the processes started (append their ids to `pids`)
# stopped on exit or by stop_started, newest first, their logs
# ($work/*.log) shown on failure; fail, say (a script may redefine both) and
# wait_for.
work=$(mktemp -d)
pids=()

# Stops every process in `pids`, newest first (each a few seconds, then
# killed), and when $1, the caller's exit status, is not 0 prints the end
# of each log in $work.
stop_started() {
  local p log
  for ((i = ${#pids[@]} - 1; i >= 0; --i)); do kill "${pids[i]}" 2>/dev/null || true; done
  for p in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$p" 2>/dev/null || true
  done
  pids=()
  if (($1 != 0)); then
    for log in "$work"/*.log; do echo "--- $log"; tail -n 20 "$log"; done
  fi
}

# A script with more to put back on exit defines cleanup_also.
cleanup() {
  local rc=$?
  stop_started "$rc"
  if declare -F cleanup_also >/dev/null; then cleanup_also; fi
  rm -rf "$work"
  exit "$rc"
}
trap cleanup EXIT

fail() { echo "e2e: FAIL: $*" >&2; exit 1; }
say() { echo "e2e: $*"; }

# Waits up to $1 seconds for the command that follows to succeed.
wait_for() {
  local limit=$1; shift
  local end=$((SECONDS + limit))
  until "$@"; do
    ((SECONDS < end)) || return 1
    sleep 0.2
  done
}
