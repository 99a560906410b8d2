#!/usr/bin/env bash
# CI's ALSA kernel check: installs what it needs, then runs the rig once,
# each burst scenario 5 times (a loss shows in some runs only; about 50 s).
# Exits non-zero when a scenario fails or the guest gives no results.
set -euo pipefail
RIG="$(cd "$(dirname "$0")" && pwd)"
"$RIG/install-deps.sh"
REPEAT="${REPEAT:-5}" "$RIG/run.sh"
