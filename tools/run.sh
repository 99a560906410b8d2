#!/usr/bin/env bash
# Installs what is needed, builds in Release and starts Volbren in examples/,
# where "Load Output.mid" finds the demo song.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOLBREN_TESTS=OFF >/dev/null
cmake --build build-release
cd examples && exec ../build-release/app/volbren
