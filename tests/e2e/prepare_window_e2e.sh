#!/usr/bin/env bash
# End-to-end: the Prepare window under Xvfb, driven as a person would. It
# opens the demo song; a screen-reader client checks that every control has
# a name and that the timeline works from the keyboard; a section's start is
# dragged with the mouse, a section changed with a key, and the song saved.
# The saved Output.mid must be the bytes volbren-prepare writes from the
# saved plan file; then Volbren, started on the saved folder, must Load it
# and Queue it to the Monitor device: "Ready".
#
#   tests/e2e/prepare_window_e2e.sh <build dir>
#
# Needs: Xvfb, xdotool, dbus-daemon, at-spi2-core and python3-pyatspi; the
# build's prepare/window/volbren-prepare-window, prepare/volbren-prepare and
# app/volbren. Bounded in time; everything it starts is stopped on exit.
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: prepare_window_e2e.sh <build dir>}" && pwd)
window=$build/prepare/window/volbren-prepare-window
cli=$build/prepare/volbren-prepare
volbren=$build/app/volbren
for f in "$window" "$cli" "$volbren"; do
  [[ -x $f ]] || { echo "e2e: missing $f" >&2; exit 1; }
done
for tool in Xvfb xdotool dbus-daemon /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "e2e: missing $tool" >&2; exit 1; }
done
driver="/usr/bin/python3 $(dirname "$0")/prepare_window.py"

. "$(dirname "$0")/e2e_common.sh"

# A home of our own: the window saves into ~/Volbren/<song> by default.
export HOME=$work/home
mkdir -p "$HOME"

dbus-daemon --session --fork --address="unix:path=$work/bus" --print-pid=3 3>"$work/dbus.pid" \
  >"$work/dbus.log" 2>&1 || fail "no session bus"
pids+=($(cat "$work/dbus.pid"))
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1280x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 5>&-
wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb

# The demo song, opened from the command line.
"$window" "$src/examples/Output.mid" >"$work/window.log" 2>&1 &
window_pid=$!
pids+=($window_pid)
find_window() { win=$(xdotool search --onlyvisible --pid "$window_pid" 2>/dev/null | head -n 1); [[ -n $win ]]; }
wait_for 20 find_window || fail "the Prepare window did not appear"
xdotool windowsize "$win" 1200 800 windowmove "$win" 0 0
sleep 1

$driver prepare "$window_pid" | tee "$work/prepare.out" || fail "driving the Prepare window"
silence=$(printf 'FC\n'; for ch in 0 1 2 3 4 5 6 7 8 9 A B C D E F; do printf 'B%s 7B 00\n' "$ch"; done)
# The Monitor prints "TIME s  BYTES  WHAT" for each message.
# $1 what ended the play, $2 the log's line where its play began.
check_silenced() {
  heard=$(tail -n +"$2" "$work/window.log" | grep -a -E '^ *[0-9]+\.[0-9]+ s  ' | awk -F'  ' '{print $2}')
  (($(echo "$heard" | grep -c -E '^9[0-9A-F] ') > 0)) || fail "$1: Listen sent no notes to the Monitor"
  [[ $(echo "$heard" | tail -n 17) == "$silence" ]] ||
    fail "$1 did not end with MIDI stop and All Notes Off: $(echo "$heard" | tail -n 17 | tr '\n' '|')"
}
check_silenced Stop 1
say "Listen played notes; Stop silenced every channel"
folder=$HOME/Volbren/examples
[[ -s $folder/Output.mid && -s $folder/sections.txt ]] || fail "nothing saved in $folder"
saved=$(sed -n 's/^plan saved: //p' "$work/prepare.out")
grep -q "^$(echo "$saved" | cut -d, -f1)" "$folder/sections.txt" || fail "sections.txt does not hold the plan"

# The plan file prepares the same bytes with the command line.
command=$(sed -n 's/^# prepare again with: volbren-prepare //p' "$folder/sections.txt")
(cd "$folder" && eval "\"$cli\" $command -o again.mid" >"$work/cli.log") || fail "volbren-prepare on the plan file"
cmp "$folder/Output.mid" "$folder/again.mid" || fail "the window and volbren-prepare wrote different bytes"
say "Output.mid is what volbren-prepare writes from sections.txt"

# Ended from outside while it plays, the window silences the output first.
from=$(($(wc -l <"$work/window.log") + 1))
$driver play "$window_pid" || fail "Listen did not play again"
kill -TERM "$window_pid"
wait_for 10 bash -c "! kill -0 $window_pid 2>/dev/null" || fail "the window did not end on SIGTERM"
check_silenced SIGTERM "$from"
say "SIGTERM while playing: the output silenced"

# Volbren plays the saved folder: Load, the Monitor, Queue, Ready.
"$volbren" "$folder" >"$work/volbren.log" 2>&1 &
volbren_pid=$!
pids+=($volbren_pid)
$driver queue "$volbren_pid" || fail "Volbren on the saved folder"
say "passed"
