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
. tools/screenshot-common.sh
shot_display 1200x800x24

# The default save folder shows under a performer's home folder; nothing is saved.
HOME=/home/performer JACK_NO_START_SERVER=1 "$bin" "$song" >/dev/null 2>&1 &
shot_pids+=($!)
win=$(shot_window 'Volbren Prepare')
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

shot_capture "$win" "$out"
