#!/usr/bin/env bash
# Builds the benchmarks into the build folder given (default build) and runs
# each one briefly (VOLBREN_BENCH_SHORT=1: figures printed, goals not
# judged), so that they keep building and running. The window benchmark runs
# both without and with a JACK server of its own. The scheduling control's
# benchmarks are left to tests/quenta/bench_short.sh. Fails when a benchmark
# fails or none is found.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S . -B "$build" -DVOLBREN_BENCH=ON -DVOLBREN_WERROR="$werror" >/dev/null
cmake --build "$build"
export VOLBREN_BENCH_SHORT=1
export QT_QPA_PLATFORM=offscreen
with_jackd=tests/quenta/with_jackd.sh

run() {
  echo "-- $*"
  local rc=0
  "$@" || rc=$?
  if [ "$rc" -eq 77 ]; then
    echo "   skipped (exit 77)"
  elif [ "$rc" -ne 0 ]; then
    echo "   FAILED (exit $rc)"
    exit 1
  fi
}

mapfile -t benches < <(find "$build/bench" -type f -executable -name 'bench_*' | sort)
if [ "${#benches[@]}" -eq 0 ]; then
  echo "no benchmark built in $build/bench"
  exit 1
fi
for exe in "${benches[@]}"; do
  case "$(basename "$exe")" in
    bench_quenta_*) ;;  # tests/quenta/bench_short.sh runs them
    *jack*) run "$with_jackd" "$exe" ;;
    *window*)
      run env JACK_NO_START_SERVER=1 JACK_DEFAULT_SERVER=volbren-no-server "$exe"
      run "$with_jackd" "$exe"
      ;;
    *) run "$exe" ;;
  esac
done
echo "benchmarks: done"
