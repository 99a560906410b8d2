#!/usr/bin/env bash
# Checks the package tools/build-deb.sh made, as a user gets it: lintian,
# its file list, the metainfo and desktop entries it installs, and the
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
desktop-file-validate "$root/usr/share/applications/$id"
grep -qx 'Exec=volbren %f' "$root/usr/share/applications/$id" || fail "desktop entry takes no folder"
# No display here: the version needs none.
v=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/volbren" --version) || fail "volbren --version"
p=$("$root/usr/bin/volbren-prepare" --version) || fail "volbren-prepare --version"
want=$(dpkg-deb -f "$deb" Version)
[[ $v == "volbren ${want%-*}" && $p == "volbren-prepare ${want%-*}" ]] || fail "versions: $v, $p"
echo "$v"
echo "$p"

# The Prepare window, wherever the tree builds it: its program, desktop entry
# (MIDI files, %f), icon, metainfo and man page.
if grep -qs 'volbren-prepare-window' prepare/window/CMakeLists.txt; then
  meta="$root/usr/share/metainfo/io.github.volbren.VolbrenPrepare.metainfo.xml"
  appstreamcli validate --no-net "$meta"
  id=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$meta")
  entry="$root/usr/share/applications/$id"
  [[ -f $entry ]] || fail "no desktop entry $id"
  desktop-file-validate "$entry"
  grep -qx 'Exec=volbren-prepare-window %f' "$entry" || fail "the window's entry takes no file"
  grep -qx 'MimeType=audio/midi;audio/x-midi;' "$entry" || fail "the window's entry opens no MIDI file"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [[ -f $root/usr/share/icons/hicolor/scalable/apps/$icon.svg &&
     -f $root/usr/share/icons/hicolor/48x48/apps/$icon.png ]] || fail "no icon $icon"
  [[ -f $root/usr/share/man/man1/volbren-prepare-window.1.gz ]] || fail "no man page of the window"
  w=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/volbren-prepare-window" --version) ||
    fail "volbren-prepare-window --version"
  [[ $w == "volbren-prepare-window ${want%-*}" ]] || fail "version: $w"
  echo "$w"
else
  echo "(no Prepare window in this tree: its files are not looked for)"
fi
echo "check-deb: PASS"
