#!/usr/bin/env bash
# The server-stop table: Volbren beside a plain sender of the benchmark's
# own, each run against a fresh jackd (dummy driver, 48 kHz, 256 frames) in
# its default (asynchronous) mode and with -S, judged on the receiver's wall
# clock. Per row: runs, runs losing 50 or more messages / 1 to 49, runs out of
# order, and the shift of the median offset after the stop from the one
# before (median of the runs; worst run). Beside it, on the receiver's frame
# counter: the same shift (jackd's dummy driver does not count the time its
# server was stopped, so there it is about minus the stall) and the share of
# the messages after the stop within one frame of their median (median of
# the runs; worst run).
#   bench/quenta/jack_stall_table.sh BUILD_DIR [RUNS_1500 [RUNS_OTHER]]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$1/bench/quenta/bench_quenta_jack_stall"
runs="${2:-20}"
others="${3:-4}"
printf '%-6s %-6s %-8s %4s  %-14s %-8s %-15s %-24s %s\n' mode stall sender runs 'lost >=50/1-49' \
  'disorder' 'wall: shift ms' 'frame counter: shift ms' 'within one frame after, %'
for mode in async sync; do
  opts=""; [ "$mode" = sync ] && opts="-S"
  for stall in 1500 150 3000; do
    n="$others"; [ "$stall" = 1500 ] && n="$runs"
    for sender in volbren plain; do
      lines=""
      for _ in $(seq 1 "$n"); do
        line="$(VOLBREN_JACKD_OPTIONS="$opts" "$here/../../tests/quenta/with_jackd.sh" \
          "$bin" "$sender" "$stall" 2>/dev/null | grep '^sender' || true)"
        [ -n "${VOLBREN_TABLE_VERBOSE:-}" ] && echo "  $mode $line" >&2
        lines+="$line"$'\n'
      done
      printf '%s' "$lines" | python3 "$here/stall_row.py" "$mode" "$stall" "$sender"
    done
  done
done
