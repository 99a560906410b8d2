#!/usr/bin/env bash
# Checks the package tools/build-deb.sh made, as a user gets it: lintian,
# its file list, the metainfo and desktop entry it installs, and both
# programs run from the files unpacked into a scratch root.
#   tools/check-deb.sh [PACKAGE.deb]
set -euo pipefail
cd "$(dirname "$0")/.."
deb=${1:-$(ls build-deb/volbren_*.deb | head -n 1)}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "check-deb: FAIL: $*" >&2; exit 1; }

echo "== lintian $deb"
# Errors fail the check; warnings are printed (the README says which are
# left and why).
lintian --fail-on error --display-info "$deb"

echo "== files"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $3, $6, $7, $8}'
echo "Depends: $(dpkg-deb -f "$deb" Depends)"

echo "== unpacked into $root"
dpkg-deb -x "$deb" "$root"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.github.volbren.Volbren.metainfo.xml"
id=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' \
  "$root/usr/share/metainfo/io.github.volbren.Volbren.metainfo.xml")
[[ -f $root/usr/share/applications/$id ]] || fail "no desktop entry $id"
grep -qx 'Exec=volbren %f' "$root/usr/share/applications/$id" || fail "desktop entry takes no folder"
# No display here: the version needs none.
v=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/volbren" --version) || fail "volbren --version"
p=$("$root/usr/bin/volbren-prepare" --version) || fail "volbren-prepare --version"
want=$(dpkg-deb -f "$deb" Version)
[[ $v == "volbren ${want%-*}" && $p == "volbren-prepare ${want%-*}" ]] || fail "versions: $v, $p"
echo "$v"
echo "$p"
echo "check-deb: PASS"
