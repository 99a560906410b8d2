# A headless PipeWire daemon for JACK clients, sourced by the PipeWire rig
# and the load check. pw_setup SCRATCH gives the processes started after it
# a runtime folder of their own and PipeWire's libjack (what pw-jack sets);
# pw_start starts a fresh daemon at a quantum of 256 frames and sets pw_pid;
# pw_stop stops it. Needs pipewire, pw-metadata, jack_samplerate and
# PipeWire's libjack (install-pipewire.sh).
pw_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

pw_setup() {
  local lib
  lib=$(ls -d /usr/lib/*/pipewire-0.3/jack 2>/dev/null | head -n 1)
  [[ -n $lib ]] || { echo "pipewire: PipeWire's libjack is not installed" >&2; return 1; }
  local tool
  for tool in pipewire pw-metadata jack_samplerate; do
    command -v "$tool" >/dev/null || { echo "pipewire: missing $tool" >&2; return 1; }
  done
  export XDG_RUNTIME_DIR=$1/run
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  unset JACK_DEFAULT_SERVER
  export LD_LIBRARY_PATH=$lib${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
  pw_log=$1/pipewire.log
  pw_pid=
}

pw_stop() {
  [[ -n ${pw_pid:-} ]] || return 0
  kill "$pw_pid" 2>/dev/null
  wait "$pw_pid" 2>/dev/null
  pw_pid=
}

pw_start() {
  pw_stop
  pipewire -c "$pw_here/pipewire-headless.conf" >>"$pw_log" 2>&1 &
  pw_pid=$!
  for _ in $(seq 100); do
    timeout 5 jack_samplerate >/dev/null 2>&1 && break
    sleep 0.1
  done
  timeout 5 jack_samplerate >/dev/null 2>&1 || { echo "pipewire: the daemon did not start"; return 1; }
  timeout 5 pw-metadata -n settings 0 clock.force-quantum 256 >/dev/null
}
