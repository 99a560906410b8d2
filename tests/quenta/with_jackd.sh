#!/usr/bin/env bash
# Runs a command against a JACK server of its own (dummy driver, 48 kHz,
# 256 frames) under a unique name, then stops it. The server runs as users
# start it, in its default (asynchronous) mode; VOLBREN_JACKD_OPTIONS gives
# server options before -d (-S: synchronous).
# Exit code 77 (skipped) only when jackd is not installed. The command finds
# the server's process id in VOLBREN_JACKD_PID.
set -u
if ! command -v jackd >/dev/null 2>&1; then
  echo "SKIP: jackd is not installed"
  exit 77
fi
# VOLBREN_JACKD_NAME names the server; a test that kills its server uses a
# fixed name, because libjack frees the registry slot of a dead server only
# when a server of the same name starts again.
name="${VOLBREN_JACKD_NAME:-volbren-$$-${RANDOM}}"
export JACK_DEFAULT_SERVER="$name"
export JACK_NO_START_SERVER=1
log="$(mktemp)"
. "$(dirname "$0")/jack_forget_dead.sh"
jack_forget_dead_servers
jackd -n "$name" ${VOLBREN_JACKD_OPTIONS-} -d dummy -r 48000 -p 256 >"$log" 2>&1 &
jack_pid=$!
stop_server() {
  if kill "$jack_pid" 2>/dev/null; then
    wait "$jack_pid" 2>/dev/null
  else
    # Killed by the test: remove what the server would have removed itself.
    wait "$jack_pid" 2>/dev/null
    rm -rf /dev/shm/jack_sem.*_"${name}"_* /dev/shm/jack_"${name}"_*
  fi
  rm -f "$log"
}
trap stop_server EXIT
for _ in $(seq 1 100); do
  if jack_lsp >/dev/null 2>&1; then break; fi
  if ! kill -0 "$jack_pid" 2>/dev/null; then
    echo "jackd did not start:"; cat "$log"; exit 1
  fi
  sleep 0.1
done
export VOLBREN_JACKD_PID="$jack_pid"
"$@"
