#!/usr/bin/env bash
# Installs what the ALSA kernel check needs on Debian 12: QEMU, busybox for
# the guest, alsa-utils for the guest's inventory and the kernel package
# tools. Idempotent. The kernel itself is fetched by mkguest.sh.
set -euo pipefail
"$(dirname "$0")/../../../tools/install-packages.sh" --no-recommends qemu-system-x86 busybox-static cpio \
  alsa-utils kmod libasound2-dev g++ cmake ninja-build pkg-config python3
