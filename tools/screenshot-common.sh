# What the screenshot scripts share, sourced: a virtual X server of its own
# with a window manager when one is installed (shot_display), the window's
# picture with its frame (shot_capture WIN OUT), and everything started
# stopped on exit (append process ids to shot_pids).
for tool in Xvfb xdotool import; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (xvfb, xdotool, imagemagick)" >&2; exit 1; }
done

shot_pids=()
shot_cleanup() {
  for p in "${shot_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap shot_cleanup EXIT

# Starts Xvfb with the screen size $1 on a free display, and openbox if it
# is installed (it adds the title bar).
shot_display() {
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  export DISPLAY=:$n
  unset WAYLAND_DISPLAY
  export QT_QPA_PLATFORM=xcb
  Xvfb "$DISPLAY" -screen 0 "$1" -nolisten tcp >/dev/null 2>&1 &
  shot_pids+=($!)
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start on $DISPLAY" >&2; exit 1; }
  xsetroot -solid '#3a6ea5' 2>/dev/null || true
  if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    shot_pids+=($!)
    sleep 0.5
  fi
}

# Waits for a visible window named like $1 and prints its id.
shot_window() {
  local win=""
  for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || { echo "the window did not appear" >&2; exit 1; }
  echo "$win"
}

# Saves window $1 as the PNG $2, with its frame when a window manager gave it one.
shot_capture() {
  mkdir -p "$(dirname "$2")"
  local frame rootid target=$1
  frame=$(xwininfo -id "$1" -children 2>/dev/null | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
  rootid=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
  [ -n "$frame" ] && [ "$frame" != "$rootid" ] && target=$frame
  import -window "$target" "$2"
  echo "saved $2 ($(identify -format '%wx%h' "$2"))"
}
