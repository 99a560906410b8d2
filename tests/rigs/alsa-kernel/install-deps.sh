#!/usr/bin/env bash
# Installs what the ALSA kernel check needs on Debian 12: QEMU, busybox for
# the guest, alsa-utils for the guest's inventory and the kernel package
# tools. Idempotent. The kernel itself is fetched by mkguest.sh.
set -euo pipefail
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
PACKAGES=(qemu-system-x86 busybox-static cpio alsa-utils kmod libasound2-dev
  g++ cmake ninja-build pkg-config python3)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  # Other jobs on the machine may hold the package lock for a while.
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
fi
