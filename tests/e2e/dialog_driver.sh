# Drives the real program's window as a user does (xdotool on a display of
# its own), for the end-to-end test and the load check. Sourced after
# e2e_common.sh (every process started here goes into its `pids`); the
# caller sets `app` and `layout` (the build's app/volbren and
# tests/e2e/volbren_dialog_layout).

# A display of our own: sets xvfb_pid and DISPLAY.
start_display() {
  rm -f "$work/display"
  exec 5>"$work/display"
  Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >>"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  pids+=($xvfb_pid)
  exec 5>&-
  wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=:$(cat "$work/display")
}

find_window() { win=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1); [[ -n $win ]]; }

# The program started on the song folder $1, from another folder: sets
# app_pid, win, WIDTH and HEIGHT.
start_app() {
  (cd "$work" && exec env QT_QPA_PLATFORM=xcb "$app" "$1") >>"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  wait_for 20 find_window || fail "the program's window did not appear"
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$win")"  # WIDTH, HEIGHT
  say "window $win, ${WIDTH}x${HEIGHT}"
}

# Control ids of the dialog.
LOAD=4 QUEUE=3 START=5 STOP=6 QUIT=1 DEVICES=1006 ROLAND=1024 YAMAHA=1025 KORG=1026 CLICK=1020

# Clicks control $1 by position: the template's rectangles in dialog units,
# scaled to the window's client size. A list (with "top") is clicked on its
# first row, not its middle.
click() {
  local id=$1 x y w h dlg_w dlg_h
  read -r _ dlg_w dlg_h < <("$layout" | head -n 1)
  read -r _ x y w h < <("$layout" | awk -v id="$id" '$1 == id')
  local px=$(((2 * x + w) * WIDTH / (2 * dlg_w)))
  local py=$(((2 * y + h) * HEIGHT / (2 * dlg_h)))
  [[ ${2:-} == top ]] && py=$(((y + 3) * HEIGHT / dlg_h))
  xdotool mousemove --window "$win" "$px" "$py" click 1
  sleep 0.5
}

# Picks the keyboard family (control $1), presses Load, picks the device
# whose name begins with $2 (typed into the list) and presses Queue.
queue_song() {
  say "brand $1, Load"
  click "$1"
  click $LOAD
  sleep 1
  say "pick the device $2"
  click $DEVICES top
  xdotool type --delay 50 "$2"
  sleep 0.5
  say "Queue"
  click $QUEUE
  sleep 1
}
