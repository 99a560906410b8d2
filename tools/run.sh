#!/usr/bin/env bash
# Installs what is needed, builds Volbren and starts it on examples/, where
# "Load Output.mid" finds the demo song. Builds in tools/test.sh's tree,
# build/, configured as that script configures it, and only the program, so
# that running both compiles the program once.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh
# A tree tools/test.sh (or this script) already configured is built as it is.
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLBREN_WERROR=OFF >/dev/null
fi
cmake --build build --target volbren
exec build/app/volbren examples
