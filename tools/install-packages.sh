#!/usr/bin/env bash
# Installs the Debian packages named on the command line that are missing
# (with --no-recommends first: without what they recommend). Idempotent; asks
# nothing. Waits for the package lock when another job on the machine holds it.
set -euo pipefail
options=()
if [ "${1:-}" = --no-recommends ]; then
  options+=(--no-install-recommends)
  shift
fi
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  # jackd2 asks about real-time priority; the default answer is fine.
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    ${options[@]+"${options[@]}"} "${missing[@]}" >/dev/null
fi
