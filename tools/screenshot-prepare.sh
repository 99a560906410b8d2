#!/usr/bin/env bash
# Starts the Prepare window on a virtual X server with a song, types a plan
# into it if one is given, and saves a PNG of the window.
#   tools/screenshot-prepare.sh [OUT.png] [PROGRAM] [SONG] [PLAN]
# OUT defaults to docs/prepare-window.png, PROGRAM to
# build/prepare/window/volbren-prepare-window, SONG to a public song of the
# test corpus, PLAN to a plan for that song. A window manager (openbox, if
# installed) adds the title bar.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-docs/prepare-window.png}
bin=${2:-build/prepare/window/volbren-prepare-window}
song=${3:-tests/data/corpus/midifile-ts/song.mid}
plan=${4-1:intro,5:A,12:fill,13:B,20:fill,21:ending}
case "$out" in /*) ;; *) out=$root/$out ;; esac
case "$bin" in /*) ;; *) bin=$root/$bin ;; esac
case "$song" in /*) ;; *) song=$root/$song ;; esac
[ -x "$bin" ] || { echo "no program at $bin: build it first" >&2; exit 1; }
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (xvfb, xdotool, imagemagick)" >&2; exit 1; }
done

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

Xvfb "$DISPLAY" -screen 0 1200x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; exit 1; }
xsetroot -solid '#3a6ea5' 2>/dev/null || true
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.5
fi

# The default save folder shows under a performer's home folder; nothing is saved.
HOME=/home/performer JACK_NO_START_SERVER=1 "$bin" "$song" >/dev/null 2>&1 &
pids+=($!)
win=""
for _ in $(seq 100); do
  win=$(xdotool search --onlyvisible --name 'Volbren Prepare' 2>/dev/null | head -n1 || true)
  [ -n "$win" ] && break
  sleep 0.1
done
[ -n "$win" ] || { echo "the window did not appear" >&2; exit 1; }
xdotool windowsize "$win" 1100 720
sleep 1.5
if [ -n "$plan" ]; then
  # Keys go to the window under the pointer when no window manager runs.
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + WIDTH / 2)) $((Y + 40))
  xdotool windowfocus "$win" 2>/dev/null || true
  xdotool key ctrl+l ctrl+a
  xdotool type --delay 20 "$plan"
  xdotool key Return ctrl+t Right Right Right
  sleep 1
fi
xdotool mousemove 0 0
sleep 0.5

mkdir -p "$(dirname "$out")"
frame=$(xwininfo -id "$win" -children 2>/dev/null | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
rootid=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
target=$win
[ -n "$frame" ] && [ "$frame" != "$rootid" ] && target=$frame
import -window "$target" "$out"
echo "saved $out ($(identify -format '%wx%h' "$out"))"
