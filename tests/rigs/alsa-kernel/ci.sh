#!/usr/bin/env bash
# CI's ALSA kernel check: installs what it needs, then runs the rig once.
# Exits non-zero when a scenario fails or the guest gives no results.
set -euo pipefail
RIG="$(cd "$(dirname "$0")" && pwd)"
"$RIG/install-deps.sh"
"$RIG/run.sh"
