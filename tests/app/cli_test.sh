#!/usr/bin/env bash
# volbren from a terminal: --help and --version answer without a display,
# no display is one line and exit 1 (not the toolkit's abort), and a wrong
# argument is refused before any window opens. Usage: cli_test.sh PROGRAM
set -euo pipefail
prog=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs the program with no session at all, plus the given environment;
# sets rc, out and err.
bare() {
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$dir" "$@" \
    >"$dir/out" 2>"$dir/err"
  rc=$?
  set -e
  out=$(cat "$dir/out")
  err=$(cat "$dir/err")
}

for ask in --help -h; do
  bare "$prog" "$ask"
  [[ $rc -eq 0 && $out == "Usage: volbren [FOLDER"* && -z $err ]] || fail "$ask: rc $rc, $out $err"
done
bare "$prog" --version
[[ $rc -eq 0 && $out =~ ^volbren\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version: rc $rc, $out $err"

# No display, whichever way the toolkit would look for one.
while IFS='|' read -r what shown; do
  read -r -a cmd <<<"$what"
  bare "${cmd[@]/PROG/$prog}"
  want="volbren: cannot open the display $shown; Volbren needs a graphical session"
  [[ $rc -eq 1 && $err == "$want" && -z $out ]] || fail "$what: rc $rc, stderr: $err"
done <<'CASES'
PROG|(DISPLAY is not set)
DISPLAY=:4242 PROG|:4242
QT_QPA_PLATFORM=xcb PROG|(DISPLAY is not set)
PROG -platform xcb|(DISPLAY is not set)
PROG -display :4243|:4243
QT_QPA_PLATFORM=wayland PROG|wayland-0
QT_QPA_PLATFORM=wayland;xcb DISPLAY=:4242 PROG|:4242
CASES

# Wrong arguments: refused with the reason, exit 2, and no window.
touch "$dir/song.mid"
while IFS='|' read -r arg says; do
  bare QT_QPA_PLATFORM=offscreen timeout 20 "$prog" "$arg"
  [[ $rc -eq 2 && $err == *"$says"* ]] || fail "$arg: rc $rc, stderr: $err"
done <<CASES
$dir/missing|no such folder or file
--sing|unknown option --sing
$dir/song.mid|volbren-prepare --sections
CASES

# A song folder: the window opens and stays until ended from outside.
mkdir "$dir/stage"
bare QT_QPA_PLATFORM=offscreen timeout 3 "$prog" "$dir/stage"
[[ $rc -eq 124 ]] || fail "folder: rc $rc, stderr: $err"
echo "PASS"
