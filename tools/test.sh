#!/usr/bin/env bash
# Installs what is needed, builds and runs every test. ctest's record of the
# run goes to build/ctest-junit.xml (CI prints its closing line from it).
# Under CI (CI=true) compiler warnings fail the build.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/install-deps.sh
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOLBREN_WERROR="$werror" >/dev/null
cmake --build build
rm -f build/ctest-junit.xml
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j2 --no-tests=error \
  --output-junit "$PWD/build/ctest-junit.xml"
