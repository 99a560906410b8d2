#!/usr/bin/env bash
# Installs what Volbren needs to build, test and run on Debian 12. Idempotent.
set -euo pipefail
PACKAGES=(
  build-essential cmake ninja-build clang libclang-rt-14-dev clang-format
  qt6-base-dev libgl-dev libasound2-dev libjack-jackd2-dev jackd2 libxtst-dev
  libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  xvfb xauth x11-utils xdotool imagemagick midicsv python3 fonts-dejavu-core
  # the suggestion benchmark renders its arranger songs with mma's style library
  mma
  # the Debian package and its checks
  dpkg-dev debhelper lintian appstream desktop-file-utils
  # the end-to-end test's screen-reader check: the accessibility bus and its client
  dbus-daemon at-spi2-core python3-pyatspi
)
"$(dirname "$0")/install-packages.sh" "${PACKAGES[@]}"
