#!/usr/bin/env bash
# Starts Volbren on a virtual X server, waits for its window and saves a PNG
# of it. Run from the repository; the program runs in examples/, where
# "Load Output.mid" finds the demo song.
#   tools/screenshot.sh [OUT.png] [PROGRAM] [--load]
# OUT defaults to docs/screenshot.png, PROGRAM to build/app/volbren; with
# --load the shot is taken after a click on "Load Output.mid". A window
# manager (openbox, if installed) adds the title bar.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=docs/screenshot.png
bin=build/app/volbren
load=0
positional=()
for arg in "$@"; do
  case "$arg" in
    --load) load=1 ;;
    *) positional+=("$arg") ;;
  esac
done
[ "${#positional[@]}" -ge 1 ] && out=${positional[0]}
[ "${#positional[@]}" -ge 2 ] && bin=${positional[1]}
case "$out" in /*) ;; *) out=$root/$out ;; esac
case "$bin" in /*) ;; *) bin=$root/$bin ;; esac
[ -x "$bin" ] || { echo "no program at $bin: build it first" >&2; exit 1; }
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (xvfb, xdotool, imagemagick)" >&2; exit 1; }
done

# A free display number.
n=90
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
export DISPLAY=:$n
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

Xvfb "$DISPLAY" -screen 0 640x400x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; exit 1; }
xsetroot -solid '#3a6ea5' 2>/dev/null || true

if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.5
fi

(cd "$root/examples" && exec "$bin") >/dev/null 2>&1 &
pids+=($!)

win=""
for _ in $(seq 100); do
  win=$(xdotool search --onlyvisible --name '^Quenta Player V110\+\+$' 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "the window did not appear" >&2; exit 1; }
sleep 0.5

if [ "$load" -eq 1 ]; then
  # "Load Output.mid" sits at the bottom left of the window.
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove --window "$win" 50 $((HEIGHT - 15)) click 1
  xdotool mousemove 0 0
  sleep 1
fi

mkdir -p "$(dirname "$out")"
# The window with its frame when a window manager gave it one.
frame=$(xwininfo -id "$win" -children 2>/dev/null | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
rootid=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
target=$win
[ -n "$frame" ] && [ "$frame" != "$rootid" ] && target=$frame
import -window "$target" "$out"
echo "saved $out ($(identify -format '%wx%h' "$out"))"
