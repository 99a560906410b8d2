#!/bin/bash
# The ALSA sequencer on a real kernel: builds the driver against this tree,
# makes a guest with Debian's kernel, boots it under QEMU (TCG), collects what
# the captures received and checks every scenario (check.py).
#
#   tests/rigs/alsa-kernel/run.sh            everything
#   ONLY=seq-play,unplug run.sh              only these scenarios (guest/scenarios.sh)
#   REPEAT=10 run.sh                         each burst scenario 10 times
#   SKIP_BUILD=1 run.sh                      reuse $WORK/bin and $WORK/guest
#   WORK=dir                                 work folder (default: build-alsa-rig in the tree)
#   ACCEL=icount run.sh                      guest time counted in instructions (one CPU):
#                                            timing free of the host's load, for comparing code
# Exit code 0 when every scenario passed, 1 when one failed, 2 when the guest
# gave no results. Needs the packages of install-deps.sh.
set -euo pipefail
RIG="$(cd "$(dirname "$0")" && pwd)"
export WORK="${WORK:-$RIG/../../../build-alsa-rig}"
mkdir -p "$WORK"
WORK="$(cd "$WORK" && pwd)"
T0=$(date +%s)
stamp() { echo "$(( $(date +%s) - T0 )) s  $*"; }

for tool in qemu-system-x86_64 busybox cpio gzip base64 python3 g++ cmake ninja pkg-config aconnect; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (tests/rigs/alsa-kernel/install-deps.sh)"; exit 1; }
done
if [ -z "${SKIP_BUILD:-}" ]; then
  stamp "build"; "$RIG/build.sh"
  stamp "guest"; "$RIG/mkguest.sh"
fi

# This machine's /dev/kvm cannot boot a guest: TCG, with one thread per CPU.
case "${ACCEL:-tcg}" in
  tcg) QEMU_CPU=(-accel tcg,thread=multi -cpu max -smp 2) ;;
  icount) QEMU_CPU=(-accel tcg -cpu max -icount shift=0,sleep=off -smp 1) ;;
  *) echo "ACCEL must be tcg or icount"; exit 1 ;;
esac
R="$WORK/results"
rm -rf "$R"
mkdir -p "$R/out"
APPEND="console=ttyS0 panic=-1 loglevel=4"
[ -n "${ONLY:-}" ] && APPEND="$APPEND rig.only=$ONLY"
REPEAT="${REPEAT:-1}"
APPEND="$APPEND rig.repeat=$REPEAT"
stamp "boot (${ACCEL:-tcg})"
set +e
timeout "${BOOT_TIMEOUT:-$((480 + 60 * REPEAT))}" qemu-system-x86_64 "${QEMU_CPU[@]}" -m 1024 \
  -display none -no-reboot -nodefaults -serial stdio -serial "file:$R/results.b64" \
  -kernel "$WORK/guest/vmlinuz" -initrd "$WORK/guest/initramfs.cpio.gz" -append "$APPEND" \
  </dev/null >"$R/console.log" 2>&1
qrc=$?
set -e
stamp "guest done (qemu rc=$qrc)"
grep -a '^RIG:' "$R/console.log" || true
if ! tr -d '\r' <"$R/results.b64" | sed -n '/BEGIN-RIG-RESULTS/,/END-RIG-RESULTS/p' | sed '1d;$d' |
  base64 -d | tar -xzf - -C "$R/out"; then
  echo "no results from the guest; console: $R/console.log"
  tail -20 "$R/console.log"
  exit 2
fi
set +e
python3 "$RIG/check.py" "$R/out" >"$R/report.txt"
crc=$?
set -e
cat "$R/report.txt"
stamp "done: $R/report.txt"
exit $crc
