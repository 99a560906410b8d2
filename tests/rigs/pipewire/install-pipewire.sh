#!/usr/bin/env bash
# Installs a headless PipeWire with its JACK library for the PipeWire rig.
# The library stays in PipeWire's own folder: nothing is set up to replace
# jackd2's libjack system-wide. Idempotent.
set -euo pipefail
"$(dirname "$0")/../../../tools/install-packages.sh" --no-recommends pipewire pipewire-bin pipewire-jack
