#!/usr/bin/env bash
# Builds the Debian package in a fresh copy of the source under build-deb/
# (the files git tracks, and new ones it does not ignore), so nothing of an
# earlier build is reused; the .deb lands in build-deb/. DEB_BUILD_OPTIONS
# passes through (CI: "nocheck parallel=2").
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(dpkg-parsechangelog -S Version)
src=build-deb/volbren-${version%-*}
rm -rf build-deb
mkdir -p "$src"
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do
  [[ -e $f ]] && cp --parents -P -- "$f" "$src/"
done
(cd "$src" && dpkg-buildpackage -us -uc -b)
ls build-deb/volbren_*.deb
