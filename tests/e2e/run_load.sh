#!/usr/bin/env bash
# The load check: the real program, under Xvfb and driven by mouse and
# keyboard, plays three songs (Yamaha, Roland and Korg, about 35 s each with
# their fourteen-measure tails) to the end, to a JACK receiver of the
# check's own, while stress-ng loads the machine as a compile on both cores
# does. Beside it a plain sender plays the same messages at the same times to
# a second port of the receiver, through the same server and load
# (tests/e2e/LoadJudge.cpp). A run passes when every message Volbren sent
# arrived, in order, or the plain sender lost the same ones in that run: a
# loss of the server's, not the program's.
#
#   tests/e2e/run_load.sh [--modes "async sync pipewire"] [--songs "yamaha roland korg"]
#                         [--runs N] [--no-load] <build dir>
#
# async: jackd in its default mode; sync: jackd -S; pipewire: a headless
# PipeWire daemon through its libjack (tests/rigs/pipewire/install-pipewire.sh).
# Both jackd modes run the dummy driver at 48 kHz, 256 frames, as PipeWire's
# quantum. Prints each run's losses, for Volbren and the plain sender, and a
# table per mode and song; exit code 1 when a run failed. Everything it
# starts is stopped on exit.
set -euo pipefail

modes="async sync pipewire"
songs_wanted="yamaha roland korg"
runs=5
load=1
while (($# > 1)); do
  case $1 in
    --modes) modes=$2; shift 2 ;;
    --songs) songs_wanted=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --no-load) load=0; shift ;;
    *) break ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: run_load.sh [options] <build dir>}" && pwd)
app=$build/app/volbren
layout=$build/tests/e2e/volbren_dialog_layout
judge=$build/tests/e2e/volbren_load_judge
for f in "$app" "$layout" "$judge" "$build/tests/e2e/volbren_make_load_songs"; do
  [[ -x $f ]] || { echo "load: missing $f" >&2; exit 1; }
done
for tool in Xvfb xdotool jackd jack_wait jack_lsp $( ((load)) && echo stress-ng); do
  command -v "$tool" >/dev/null || { echo "load: missing $tool" >&2; exit 1; }
done

. "$here/e2e_common.sh"
. "$here/dialog_driver.sh"
. "$here/../quenta/jack_forget_dead.sh"
. "$here/../rigs/pipewire/daemon.sh"

server_pid=
stop_pid() {
  kill "$1" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$1" 2>/dev/null || true
}
cleanup_also() {
  [[ -n $server_pid ]] && stop_pid "$server_pid"
  pw_stop
}
fail() { echo "load: FAIL: $*" >&2; exit 1; }
say() { [[ -z ${VOLBREN_LOAD_VERBOSE:-} ]] || echo "load: $*"; }

"$build/tests/e2e/volbren_make_load_songs" "$work/songs"
declare -A brand_id=([yamaha]=$YAMAHA [roland]=$ROLAND [korg]=$KORG)

# What PipeWire's mode changes in the environment, to put back after it.
orig_ld=${LD_LIBRARY_PATH-} orig_xdg=${XDG_RUNTIME_DIR-}
start_server() {
  case $1 in
    async | sync)
      local name=volbren-load-$$
      jack_forget_dead_servers
      jackd -n "$name" $([[ $1 == sync ]] && echo -S) -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
      server_pid=$!
      export JACK_DEFAULT_SERVER=$name
      timeout 15 jack_wait -w -t 10 >/dev/null 2>&1 || fail "jackd did not start"
      ;;
    pipewire)
      pw_setup "$work" || fail "PipeWire is not installed"
      pw_start || fail "the PipeWire daemon did not start"
      ;;
    *) fail "unknown mode $1" ;;
  esac
}
stop_server() {
  if [[ -n $server_pid ]]; then stop_pid "$server_pid"; server_pid=; fi
  pw_stop
  unset JACK_DEFAULT_SERVER LD_LIBRARY_PATH XDG_RUNTIME_DIR
  [[ -z $orig_ld ]] || export LD_LIBRARY_PATH=$orig_ld
  [[ -z $orig_xdg ]] || export XDG_RUNTIME_DIR=$orig_xdg
}

# One performance: the judge listens, the program plays the song to its end.
# Prints the judge's lines and keeps its verdict in $work/judge.log; returns
# the judge's status.
perform() {
  local song=$1
  "$judge" "$work/songs/$song" "$song" 150 >"$work/judge.log" 2>&1 &
  local judge_pid=$!
  pids+=($judge_pid)
  wait_for 10 grep -q '^ready' "$work/judge.log" || fail "the judge did not start"
  local port
  port=$(awk '/^ready/ { print $2 }' "$work/judge.log")
  [[ -n ${VOLBREN_TRACE_DIR:-} ]] && export VOLBREN_JACK_TRACE=$VOLBREN_TRACE_DIR/$mode-$song-$run.txt
  start_app "$work/songs/$song"
  # Queue connects the program to the judge's port; on a loaded machine a
  # click can go astray, so Queue again once when it did not.
  connected() { jack_lsp -c "$port" 2>/dev/null | grep -q '^ '; }
  queue_song "${brand_id[$song]}" "$port"
  wait_for 10 connected || queue_song "${brand_id[$song]}" "$port"
  wait_for 10 connected || say "the program did not connect to $port"
  click $START
  local status=0
  wait "$judge_pid" || status=$?
  # The song ended by itself: Stop ran, Quit is enabled again.
  click $QUIT
  wait_for 10 bash -c "! kill -0 $app_pid 2>/dev/null" || stop_pid "$app_pid"
  grep -E '^(volbren|plain|receiver|RESULT|the song|  )' "$work/judge.log" || true
  return "$status"
}

failed=0
results=()
for mode in $modes; do
  start_server "$mode"
  start_display
  stress_pid=
  if ((load)); then
    (cd "$work" && exec stress-ng --cpu 2 --vm 1 --vm-bytes 512M --iomix 1 --temp-path "$work" \
      >"$work/stress.log" 2>&1) &
    stress_pid=$!
    pids+=($stress_pid)
  fi
  for song in $songs_wanted; do
    for run in $(seq 1 "$runs"); do
      echo "== load: $mode, $song, run $run of $runs$( ((load)) || echo ', no load')"
      perform "$song" || failed=$((failed + 1))
      results+=("$mode $song $(grep '^RESULT' "$work/judge.log" | cut -d' ' -f2- || echo FAIL)")
    done
  done
  [[ -n $stress_pid ]] && stop_pid "$stress_pid"
  stop_pid "$xvfb_pid"
  stop_server
done

echo "== load: losses per run; the receiver's cycles called twice and skipped"
printf '%s\n' "${results[@]}" | python3 "$here/load_table.py"
((failed == 0)) || { echo "load: $failed run(s) failed"; exit 1; }
echo "load: every run passed"
