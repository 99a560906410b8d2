#!/usr/bin/env bash
# Runs Volbren's JACK device against a headless PipeWire daemon (dummy
# driver, no sound card, no session manager) through PipeWire's JACK library,
# set for these processes only with LD_LIBRARY_PATH:
#   - the JACK checks (content and order; the server going away while the
#     device holds a long message),
#   - the end-to-end Yamaha performance,
#   - the daemon stopped (SIGSTOP) for 1.5 s mid-play: nothing lost, and the
#     schedule after it as before on the receiver's wall clock,
#   - the daemon killed mid-play: "Error" within 100 ms,
#   - the quantum changed 256 -> 1024 and 256 -> 4096 (past the longest
#     period the device hands messages ahead for at open), and the rate
#     48 -> 44.1 kHz, mid-song: the schedule holds on the wall clock (the
#     server's estimate and frame counter printed beside it).
# Each check prints PASS or FAIL; the exit code is non-zero when any failed.
#
#   tests/rigs/pipewire/run_pipewire_checks.sh [--install] <build dir>
#
# Needs pipewire, pw-metadata and PipeWire's libjack (--install runs
# install-pipewire.sh first), jack_samplerate, and for the end-to-end run what
# tests/e2e/run_e2e.sh needs.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
if [[ ${1:-} == --install ]]; then
  shift
  "$here/install-pipewire.sh" || { echo "pipewire: FAIL installing PipeWire" >&2; exit 1; }
fi
src=$(cd "$here/../../.." && pwd)
build=$(cd "${1:?usage: run_pipewire_checks.sh [--install] <build dir>}" && pwd) || exit 1
. "$here/daemon.sh"

work=$(mktemp -d)
pw_setup "$work" || exit 1
cleanup() {
  pw_stop
  rm -rf "$work"
}
trap cleanup EXIT

failed=()
# run_check <name> <command...>: the command runs against a fresh daemon.
run_check() {
  local name=$1; shift
  echo "== pipewire: $name"
  local start=$SECONDS
  if pw_start && "$@"; then
    echo "pipewire: PASS $name ($((SECONDS - start)) s)"
  else
    echo "pipewire: FAIL $name"
    failed+=("$name")
  fi
}

export VOLBREN_QUANTUM_COMMAND
# The checks that kill the server find it as they find jackd in with_jackd.sh.
with_daemon_pid() { VOLBREN_JACKD_PID=$pw_pid timeout 60 "$@"; }

run_check "JACK check" timeout 120 "$build/tests/quenta/quenta_jack_check"
run_check "JACK release check" with_daemon_pid "$build/tests/quenta/quenta_jack_release_check"
run_check "daemon stopped 1.5 s mid-play" with_daemon_pid \
  "$build/tests/quenta/quenta_jack_stall_check" stop-after-stall
run_check "daemon killed mid-play" with_daemon_pid "$build/tests/rigs/pipewire/volbren_server_kill_check"
VOLBREN_QUANTUM_COMMAND="timeout 5 pw-metadata -n settings 0 clock.force-quantum 1024 >/dev/null"
run_check "quantum 256 -> 1024 mid-song" timeout 60 "$build/tests/rigs/pipewire/volbren_quantum_change_check"
VOLBREN_QUANTUM_COMMAND="timeout 5 pw-metadata -n settings 0 clock.force-quantum 4096 >/dev/null"
run_check "quantum 256 -> 4096 mid-song" timeout 60 "$build/tests/rigs/pipewire/volbren_quantum_change_check"
VOLBREN_QUANTUM_COMMAND="timeout 5 pw-metadata -n settings 0 clock.force-rate 44100 >/dev/null"
run_check "rate 48 -> 44.1 kHz mid-song" timeout 60 "$build/tests/rigs/pipewire/volbren_quantum_change_check"
run_check "end-to-end Yamaha performance" env VOLBREN_E2E_JACK=external \
  timeout 300 "$src/tests/e2e/run_e2e.sh" "$build"

if ((${#failed[@]} > 0)); then
  echo "pipewire: ${#failed[@]} check(s) failed:$(printf ' [%s]' "${failed[@]}")"
  exit 1
fi
echo "pipewire: every check passed"
