#!/bin/sh
# The scenarios, run inside the guest by /init. Each leaves its files in
# /out/<name>/: meta.txt, drive.txt (vdrive), cap.txt (capture).
# rig.only=a,b on the kernel command line limits the run to those names;
# rig.repeat=N runs each burst scenario N times (usb-burst, usb-burst-2, ...).
OUT=/out
CAP_PID=""
ONLY="$(sed -n 's/.*rig\.only=\([^ ]*\).*/\1/p' /proc/cmdline)"
REPEAT="$(sed -n 's/.*rig\.repeat=\([0-9]*\).*/\1/p' /proc/cmdline)"
REPEAT="${REPEAT:-1}"
want() { [ -z "$ONLY" ] || echo ",$ONLY," | grep -q ",$1,"; }
now() { cut -d' ' -f1 /proc/uptime; }

wait_ready() { # file
  i=0
  while ! grep -q READY "$1" 2>/dev/null; do
    i=$((i+1)); [ $i -gt 100 ] && { echo "RIG: capture not ready ($1)"; cat "$1"; return 1; }
    sleep 0.05
  done
}
start_seqcap() { # dir [name]
  seqcap "${2:-Rig Capture}" "$1/cap.txt" >"$1/cap.stdout" 2>&1 &
  CAP_PID=$!
  wait_ready "$1/cap.stdout" || return 1
  CAP_ADDR=$(awk '/READY/{print $2}' "$1/cap.stdout")
}
start_monitor() { # dir: a second capture, subscribed to Volbren's port by vdrive
  mkdir -p "$1/monitor"
  # A large queue: this capture checks the copies, not the back-pressure.
  seqcap "Rig Monitor" "$1/monitor/cap.txt" --pool 2000 >"$1/monitor/cap.stdout" 2>&1 &
  MON_PID=$!
  wait_ready "$1/monitor/cap.stdout" || return 1
  MON_ADDR=$(awk '/READY/{print $2}' "$1/monitor/cap.stdout")
}
gadget_rawmidi() {
  n=$(readlink /proc/asound/RigGadget | sed 's/card//')
  echo "/dev/snd/midiC${n}D0"
}
start_rawcap() { # dir [rawcap options]
  d="$1"; shift
  rawcap "$(gadget_rawmidi)" "$d/cap.txt" "$@" >"$d/cap.stdout" 2>&1 &
  CAP_PID=$!
  wait_ready "$d/cap.stdout"
}
stop_cap() { # [seconds late events may still take]
  sleep "${1:-0.3}"
  kill -TERM "$CAP_PID" 2>/dev/null
  wait "$CAP_PID" 2>/dev/null
  CAP_PID=""
}
begin() { # name kind target
  D="$OUT/$1"; mkdir -p "$D"
  echo "kind=$2 target=$3 start=$(now)" >"$D/meta.txt"
  echo "RIG: scenario $1 at $(now)s"
}
finish() { # rc
  echo "rc=$1 end=$(now)" >>"$D/meta.txt"
  dmesg -c >"$D/dmesg.txt" 2>/dev/null
}
drive() { # vdrive arguments...; 60 s at most
  timeout 60 vdrive "$@" 2>"$D/drive.stderr"
  finish $?
}
plug() { # the gadget back on its controller, and wait for the card
  echo "$RIG_UDC" >"$RIG_GADGET/UDC"
  i=0; while ! grep -q 'Rig Keyboard' /proc/asound/cards; do i=$((i+1)); [ $i -gt 100 ] && break; sleep 0.1; done
  sleep 0.5
}

dmesg -c >/out/dmesg-boot.txt
# ---- what the machine has, and what Volbren lists ---------------------------
mkdir -p $OUT/inventory
D=$OUT/inventory
start_seqcap $D
{
  echo "== aconnect -l"; aconnect -l
  echo "== vdrive list (with seqcap 'Rig Capture' running at $CAP_ADDR)"; vdrive list
} >$D/list.txt 2>&1
stop_cap
cat $D/list.txt

# ---- content, order and timing --------------------------------------------------
if want seq-play; then
  begin seq-play play "Rig Capture"; start_seqcap $D
  drive play "Rig Capture" $D/drive.txt --sysex 20; stop_cap
fi
if want usb-play; then
  # A monitor subscribed to Volbren's own port gets the same messages.
  begin usb-play play "Rig Keyboard"; start_rawcap $D; start_monitor $D
  drive play "Rig Keyboard" $D/drive.txt --sysex 20 --monitor "$MON_ADDR"; stop_cap
  kill -TERM "$MON_PID"; wait "$MON_PID" 2>/dev/null
fi

# ---- long messages: short, long (paced), one over the limit -------------------
if want sysex; then
  for len in 7 8000 16385; do
    begin seq-sysex-$len bigsysex "Rig Capture"; start_seqcap $D
    drive bigsysex "Rig Capture" $D/drive.txt $len; stop_cap
  done
  begin usb-sysex-8000 bigsysex "Rig Keyboard"; start_rawcap $D
  drive bigsysex "Rig Keyboard" $D/drive.txt 8000; stop_cap
fi

# ---- a receiver that stops taking for 1.5 s: the song goes on -----------------
if want seq-stall; then
  begin seq-stall stall "Rig Capture"; start_seqcap $D
  drive play "Rig Capture" $D/drive.txt --sysex 20 --vanish-ms 1000 \
    --vanish-cmd "kill -STOP $CAP_PID; sleep 1.5; kill -CONT $CAP_PID"
  stop_cap
fi

# ---- a burst of 1,000 messages, then CloseDev at once: all arrive -----------------
if want burst; then
  run=1 # not i: the helpers use it
  while [ $run -le "$REPEAT" ]; do
    r=""; [ $run -gt 1 ] && r="-$run"
    begin seq-burst$r burst "Rig Capture"; start_seqcap $D
    drive burst "Rig Capture" $D/drive.txt 1000 20 7; stop_cap
    # 9,000 bytes, more than the USB port's 4 KiB buffer holds at once.
    begin usb-burst$r burst "Rig Keyboard"; start_rawcap $D
    drive burst "Rig Keyboard" $D/drive.txt 3000 20 7; stop_cap
    # The same to a keyboard behind a USB-to-MIDI cable: the keyboard reads
    # at 31,250 baud, the cable keeps 4 KiB and drops what does not fit.
    # What is still in the cable after CloseDev takes up to 1.3 s to arrive.
    begin din-burst$r burst "Rig Keyboard"; start_rawcap $D --baud 31250
    drive burst "Rig Keyboard" $D/drive.txt 3000 20 7; stop_cap 1.5
    run=$((run+1))
  done
fi

# ---- ports that go away: mid-play, idle; and the keyboard plugged in again ------
if want seq-vanish; then
  begin seq-vanish vanish "Rig Capture"; start_seqcap $D
  drive play "Rig Capture" $D/drive.txt --sysex 20 --vanish-ms 2500 --vanish-cmd "kill -USR1 $CAP_PID"
  wait $CAP_PID 2>/dev/null
fi
if want unplug; then
  begin usb-unplug unplug "Rig Keyboard"; start_rawcap $D
  drive play "Rig Keyboard" $D/drive.txt --sysex 20 --vanish-ms 2500 --vanish-cmd "echo '' > $RIG_GADGET/UDC"
  stop_cap
  plug
  begin usb-idle-unplug idle "Rig Keyboard"
  drive idle "Rig Keyboard" $D/drive.txt "echo '' > $RIG_GADGET/UDC"
  begin usb-replug replug "Rig Keyboard"
  plug
  { echo "== aconnect -o"; aconnect -o; echo "== vdrive list"; vdrive list; } >$D/list.txt 2>&1
  start_rawcap $D
  drive burst "Rig Keyboard" $D/drive.txt 10 2 7; stop_cap
fi
