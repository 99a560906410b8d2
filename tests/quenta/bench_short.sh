#!/usr/bin/env bash
# CI: the scheduling control's timing benchmarks, briefly. With
# VOLBREN_BENCH_SHORT=1 they print their figures and exit 0 unless they
# cannot run; the goals are judged by a full run (README, "Benchmarks").
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake -S . -B build-bench-quenta -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOLBREN_BENCH=ON \
  -DVOLBREN_TESTS=OFF -DVOLBREN_WITH_QT=OFF >/dev/null
cmake --build build-bench-quenta --target bench_quenta_player bench_quenta_alsa_sender \
  bench_quenta_jack bench_quenta_jack_stall bench_quenta_jack_close
export VOLBREN_BENCH_SHORT=1
build-bench-quenta/bench/quenta/bench_quenta_player
build-bench-quenta/bench/quenta/bench_quenta_alsa_sender
tests/quenta/with_jackd.sh build-bench-quenta/bench/quenta/bench_quenta_jack
bench/quenta/jack_stall_table.sh build-bench-quenta 2 1
tests/quenta/with_jackd.sh build-bench-quenta/bench/quenta/bench_quenta_jack_close 1
