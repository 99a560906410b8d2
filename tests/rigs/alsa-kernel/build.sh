#!/bin/bash
# Builds what the guest runs: Volbren's library volbren_quenta from this
# source tree (Release, ALSA device in), the driver vdrive linked against it,
# and the capture programs. Output in $WORK/bin.
set -euo pipefail
RIG="$(cd "$(dirname "$0")" && pwd)"
SRC="$(cd "$RIG/../../.." && pwd)"
WORK="${WORK:?}"
mkdir -p "$WORK/bin"
B="$WORK/volbren-build"
cmake -S "$SRC" -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOLBREN_WITH_QT=OFF \
  -DVOLBREN_TESTS=OFF -DVOLBREN_WITH_DEVICES=ON >"$WORK/cmake.log"
grep -q '^ALSA_FOUND:INTERNAL=1' "$B/CMakeCache.txt" ||
  { echo "ALSA not found by the build (libasound2-dev missing?)"; exit 1; }
cmake --build "$B" --target volbren_quenta -j "${JOBS:-2}" >"$WORK/build.log" ||
  { tail -30 "$WORK/build.log"; exit 1; }
LIB="$B/quenta/libvolbren_quenta.a"
# The library holds the JACK device too when libjack was found.
EXTRA_LIBS=""
if ar t "$LIB" | grep -qx 'JackDevice.cpp.o'; then EXTRA_LIBS="$(pkg-config --libs jack)"; fi
g++ -std=c++20 -O2 -g -Wall -Wextra -I"$SRC" -I"$RIG/src" "$RIG/src/vdrive.cpp" "$LIB" \
  -lasound $EXTRA_LIBS -ldl -lpthread -o "$WORK/bin/vdrive"
for p in seqcap rawcap; do
  gcc -std=gnu11 -O2 -g -Wall -Wextra "$RIG/src/$p.c" -lasound -lpthread -o "$WORK/bin/$p"
done
