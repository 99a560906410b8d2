#!/usr/bin/env bash
# End-to-end: the real program under Xvfb plays the demo song for Yamaha to a
# JACK client of the test's own, driven by mouse and keyboard as a user would.
# Checks that the clock, MIDI start and the section-control messages arrive,
# and that Stop sends MIDI stop and All Notes Off. Then the program is ended
# from outside while it plays, by SIGTERM and by losing its display: each
# time it must send MIDI stop and All Notes Off on every channel and exit.
# The program is started on the demo song's folder from elsewhere; before it
# plays, a screen-reader client reads its window over AT-SPI and every radio
# button must report the radio-button role.
#
#   tests/e2e/run_e2e.sh <build dir>
#
# VOLBREN_E2E_JACK=external plays to the JACK server the environment already
# names (PipeWire's, for example) instead of starting jackd.
#
# With "Click" set, the page-turn clicks must land where the pointer stands:
# on an xev window, which records them.
#
# Needs: jackd, jack_wait, Xvfb, xdotool, xev, dbus-daemon, at-spi2-core and
# python3-pyatspi; the build's app/volbren and
# tests/e2e/{volbren_midi_recorder,volbren_dialog_layout}. Bounded in time;
# everything it starts is stopped on exit.
set -euo pipefail

src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: run_e2e.sh <build dir>}" && pwd)
app=$build/app/volbren
recorder=$build/tests/e2e/volbren_midi_recorder
layout=$build/tests/e2e/volbren_dialog_layout
for f in "$app" "$recorder" "$layout"; do
  [[ -x $f ]] || { echo "e2e: missing $f" >&2; exit 1; }
done
external=${VOLBREN_E2E_JACK:-}
for tool in Xvfb xdotool xev dbus-daemon /usr/libexec/at-spi-bus-launcher $([[ $external == external ]] || echo jackd jack_wait); do
  command -v "$tool" >/dev/null || { echo "e2e: missing $tool" >&2; exit 1; }
done

. "$(dirname "$0")/e2e_common.sh"
# Starting the program and clicking its controls.
. "$(dirname "$0")/dialog_driver.sh"

# 1. A JACK server of our own, on the dummy driver, unless one is given.
if [[ $external != external ]]; then
  server=volbren-e2e-$$
  . "$(dirname "$0")/../quenta/jack_forget_dead.sh"
  jack_forget_dead_servers
  jackd -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
  pids+=($!)
  export JACK_DEFAULT_SERVER=$server
  timeout 15 jack_wait -w -t 10 >/dev/null 2>&1 || fail "JACK server did not start"
fi

# 2. The receiving client.
client=volbren_e2e_rec
received=$work/received.txt
"$recorder" "$client" "$received" 180 >"$work/recorder.log" 2>&1 &
pids+=($!)
wait_for 10 grep -q ready "$work/recorder.log" || fail "recorder did not start"

# 3. A session bus of our own, where the accessibility bus starts on demand
# and the program offers its window to screen readers.
dbus-daemon --session --fork --address="unix:path=$work/bus" --print-pid=3 3>"$work/dbus.pid" \
  >"$work/dbus.log" 2>&1 || fail "no session bus"
pids+=($(cat "$work/dbus.pid"))
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# 4. A display of our own and the program started on examples/, where the
# demo song is, from another folder.
start_display
start_app "$src/examples"

# What a screen reader hears: the choices' roles and checked states.
/usr/bin/python3 "$(dirname "$0")/atspi_roles.py" "$app_pid" || fail "roles over AT-SPI"

count() { grep -c -E "$1" "$received" || true; }

# The keyboard is silenced: the last messages received from line $2 on are
# MIDI stop, then All Notes Off on channels 1 to 16 in order.
silence_tail=$(printf 'FC\n'; for ch in 0 1 2 3 4 5 6 7 8 9 A B C D E F; do printf 'B%s 7B 00\n' "$ch"; done)
silenced() { [[ $(tail -n +"$2" "$received" | cut -d' ' -f2- | tail -n 17) == "$silence_tail" ]]; }
check_silenced() {
  wait_for 10 silenced "$@" ||
    fail "$1: the keyboard was not silenced; last received: $(tail -n 17 "$received" | cut -d' ' -f2- | tr '\n' '|')"
}

queue_song $YAMAHA "$client"
say "Click, Start"
click $CLICK
click $START

# A window away from the dialog, under the pointer, that records the clicks.
xev -geometry 150x150+800+500 -event button >"$work/xev.log" 2>&1 &
pids+=($!)
sleep 1
xdotool mousemove 875 575

# Count-in (about six seconds), then the song: wait for the first sections.
sections_on() { (($(count ' F0 43 7E 00 [0-9A-F]{2} 7F F7$') >= 3)); }
wait_for 60 sections_on || fail "no section-control messages arrived"
clicked() { (($(grep -c '^ButtonRelease' "$work/xev.log") >= 2)); }
wait_for 20 clicked || fail "no clicks arrived where the pointer stands"
if [[ -n ${VOLBREN_E2E_SCREENSHOT:-} ]]; then
  import -window "$win" "$VOLBREN_E2E_SCREENSHOT" && say "screenshot: $VOLBREN_E2E_SCREENSHOT"
fi
# The clicks are judged as they stood before the test's own Stop click: that
# click moves the pointer, and a page-turn click held at that moment would
# end early, where the pointer went.
cp "$work/xev.log" "$work/xev-before-stop.log"
say "Stop"
click $STOP
check_silenced Stop 1

clocks=$(count ' F8$')
starts=$(count ' FA$')
on=$(count ' F0 43 7E 00 [0-9A-F]{2} 7F F7$')
off=$(count ' F0 43 7E 00 [0-9A-F]{2} 00 F7$')
say "received: $clocks clocks, $starts starts, $on section on, $off section off"
((clocks > 100)) || fail "too few clock messages ($clocks)"
((starts >= 1)) || fail "no MIDI start"
# Each switch-on after the first follows the previous section's switch-off.
awk '$2 == "F0" { print $6, $7 }' "$received" | awk '
  NR == 1 && $2 != "7F" { bad = "first section message is not a switch-on" }
  prev_on != "" && $2 == "7F" && !off_seen { bad = "switch-on without switch-off of " prev_on }
  $2 == "7F" { prev_on = $1; off_seen = 0 }
  $2 == "00" { if ($1 != prev_on) bad = "switch-off of " $1 " but " prev_on " was on"; off_seen = 1 }
  END { if (bad) { print bad; exit 1 } }' || fail "section-control messages out of order"
grep -q ' F0 43 7E 00 00 7F F7$' "$received" || fail "intro A was not switched on"
grep -q ' F0 43 7E 00 08 7F F7$' "$received" || fail "main A was not switched on"

# Each click holds the button for about 45 ms. The times are the X server's,
# taken when it handles each synthesised event: on a loaded machine the press
# may be handled late and the release on time, so a held click can read a few
# milliseconds short; a click with no hold reads 0 or 1.
awk '
  /^Button(Press|Release)/ { kind = $1 }
  /time [0-9]+/ && kind != "" {
    match($0, /time [0-9]+/)
    t = substr($0, RSTART + 5, RLENGTH - 5)
    if (kind == "ButtonPress") {
      pressed = t
    } else if (pressed != "") {
      held = t - pressed
      n++
      printf "e2e: click held %d ms\n", held
      if (held < 25 || held > 500) bad = held
    }
    kind = ""
  }
  END { if (n == 0 || bad != "") exit 1 }' "$work/xev-before-stop.log" || fail "clicks not held for about 45 ms"

say "Quit"
click $QUIT
wait_for 10 bash -c "! kill -0 $app_pid 2>/dev/null" || fail "Quit did not end the program"

# Ending from outside while the song plays: the program silences the
# keyboard, then ends with the status the cause gives.
#   end_while_playing <what> <want status> <command that ends it, run by eval>
end_while_playing() {
  local what=$1 want=$2 ending=$3
  start_app "$src/examples"
  queue_song $YAMAHA "$client"
  click $START
  local from
  from=$(($(wc -l <"$received") + 1))
  playing() { tail -n +"$from" "$received" | grep -q ' F8$'; }
  wait_for 30 playing || fail "$what: the song did not start"
  sleep 1
  from=$(($(wc -l <"$received") + 1))
  say "$what while playing"
  local t0 t1
  t0=$(date +%s%N)
  eval "$ending"
  for _ in $(seq 1000); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.01; done
  t1=$(date +%s%N)
  kill -0 "$app_pid" 2>/dev/null && fail "$what: the program did not end"
  local status=0
  wait "$app_pid" || status=$?
  ((status == want)) || fail "$what: exit status $status, want $want"
  check_silenced "$what" "$from"
  say "$what: MIDI stop and All Notes Off on every channel, exit status $status," \
    "ended $(((t1 - t0) / 1000000)) ms after"
}
end_while_playing SIGTERM $((128 + 15)) 'kill -TERM "$app_pid"'
end_while_playing "display lost" 1 'kill -KILL "$xvfb_pid"'
say "PASS"
