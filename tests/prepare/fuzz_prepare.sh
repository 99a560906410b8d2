#!/usr/bin/env bash
# Fuzzes volbren-prepare's reader, writer and read-back for 30 seconds under
# AddressSanitizer and UndefinedBehaviorSanitizer. Exits non-zero on a crash.
set -euo pipefail
cd "$(dirname "$0")/../.."
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVOLBREN_FUZZ=ON -DVOLBREN_WITH_QT=OFF \
  -DVOLBREN_TESTS=OFF -DVOLBREN_WITH_DEVICES=OFF >/dev/null
cmake --build build-fuzz --target fuzz_prepare
mkdir -p build-fuzz/corpus-prepare
build-fuzz/fuzz/fuzz_prepare -max_total_time=30 -timeout=5 -rss_limit_mb=2048 \
  build-fuzz/corpus-prepare fuzz/seeds-prepare fuzz/seeds
