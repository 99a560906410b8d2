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
. tools/screenshot-common.sh
shot_display 640x400x24

(cd "$root/examples" && exec "$bin") >/dev/null 2>&1 &
shot_pids+=($!)
win=$(shot_window '^Quenta Player V110\+\+$')
sleep 0.5

if [ "$load" -eq 1 ]; then
  # "Load Output.mid" sits at the bottom left of the window.
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove --window "$win" 50 $((HEIGHT - 15)) click 1
  xdotool mousemove 0 0
  sleep 1
fi

shot_capture "$win" "$out"
