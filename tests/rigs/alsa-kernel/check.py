#!/usr/bin/env python3
"""Checks what the guest's captures received against what the driver sent,
one verdict per scenario, and prints the timing figures.

    check.py RESULTS_DIR

Exit code 0 when every scenario passed, 1 otherwise. Timing is reported, not
judged: under TCG it belongs to the emulator as much as to Volbren.
"""
import difflib
import os
import sys

LEN_MS = 5000


def size_of(status):
    if status >= 0xF8 or status == 0xF6:
        return 1
    if (status & 0xF0) in (0xC0, 0xD0) or status in (0xF1, 0xF3):
        return 2
    return 3


def schedule():  # as src/schedule.h, sorted stably by time as the player plays it
    s = [(0xFA, 0, 0, 0)]
    s += [(0xF8, 0, 0, i * 125 // 6) for i in range(240)]
    for k in range(LEN_MS // 10):
        note, vel = 36 + k % 48, 1 + k % 127
        s.append((0x90, note, vel, k * 10))
        s.append((0x80, note, 0, k * 10 + 5))
    s.append((0xFC, 0, 0, LEN_MS))
    s.append((0xB0, 123, 0, LEN_MS))
    return sorted(s, key=lambda m: m[3])


SCHED = schedule()
SCHED_BYTES = [bytes([m[0], m[1], m[2]][: size_of(m[0])]) for m in SCHED]
STOP_SEQ = [bytes([0xFC]), bytes([0xB0, 0x7B, 0x00])]


def section(ss):
    return bytes([0xF0, 0x43, 0x7E, 0x00, ss & 0x7F, 0x7F, 0xF7])


def read_lines(path):
    try:
        with open(path, errors="replace") as f:
            return [l.rstrip("\n") for l in f]
    except FileNotFoundError:
        return []


def read_meta(d):
    meta = {}
    for l in read_lines(os.path.join(d, "meta.txt")):
        for part in l.split():
            if "=" in part:
                k, v = part.split("=", 1)
                meta[k] = v
    return meta


def parse_stream(chunks):
    """(t, bytes) as received -> messages (t, bytes). A system exclusive
    message split over several events or reads is joined; it gets the time
    of its last byte. A message cut short ends in b"?"."""
    msgs, status, buf, sysex = [], None, [], None
    for t, data in chunks:
        for b in data:
            if b >= 0xF8:
                msgs.append((t, bytes([b])))
                continue
            if b == 0xF0:
                if sysex is not None:
                    msgs.append((t, bytes(sysex) + b"?"))
                sysex, status, buf = [b], None, []
                continue
            if sysex is not None:
                if b == 0xF7:
                    msgs.append((t, bytes(sysex + [b])))
                    sysex = None
                    continue
                if b < 0x80:
                    sysex.append(b)
                    continue
                msgs.append((t, bytes(sysex) + b"?"))
                sysex = None
            if b >= 0x80:
                status, buf = b, [b]
                if size_of(b) == 1:
                    msgs.append((t, bytes([b])))
                    status, buf = None, []
                continue
            if status is None:
                msgs.append((t, b"?" + bytes([b])))
                continue
            if not buf:
                buf = [status]
            buf.append(b)
            if len(buf) == size_of(status):
                msgs.append((t, bytes(buf)))
                buf = []
                if status >= 0xF0:
                    status = None
    if sysex is not None:
        msgs.append((None, bytes(sysex) + b"?"))
    return msgs


def read_capture(d):
    """-> (messages [(t, bytes)], capture errors [(t, code)])"""
    recs, errs = [], []
    for l in read_lines(os.path.join(d, "cap.txt")):
        p = l.split()
        if p and p[0] == "R":
            recs.append((int(p[1]), bytes.fromhex(p[2]) if len(p) > 2 else b""))
        elif p and p[0] == "ERR":
            errs.append((int(p[1]), int(p[2])))
    return parse_stream(recs), errs


def read_drive(d):
    out = {"sends": [], "sx": [], "ev": [], "lines": []}
    for l in read_lines(os.path.join(d, "drive.txt")):
        p = l.split(" ")
        tag = p[0]
        if tag == "SEND":
            out["sends"].append((int(p[1]), int(p[2]), int(p[3]), p[4] if len(p) > 4 else ""))
            continue
        out["lines"].append(l)
        if tag in ("T0", "T1", "VANISH_BEGIN", "CLOSE_BEGIN"):
            out[tag] = int(p[1])
        elif tag == "SX":
            out["sx"].append(tuple(int(x) for x in p[1:]))
        elif tag == "EV":
            out["ev"].append((int(p[1]), " ".join(p[2:])))
        elif tag == "CLOSE_END":
            out["close_ns"] = int(p[2])
        elif tag in ("HANG", "EXIT"):
            out[tag] = " ".join(p[1:])
    # Device failures (code 2); the driver's Play on a failed device adds a
    # "No MIDI device open" of its own.
    out["errors"] = [e for e in out["ev"] if e[1].startswith("error 2")]
    return out


def line(drv, prefix):
    return next((l for l in drv["lines"] if l.startswith(prefix)), "")


def pct(v, q):
    v = sorted(v)
    k = (len(v) - 1) * q
    lo, hi = int(k), min(int(k) + 1, len(v) - 1)
    return v[lo] + (v[hi] - v[lo]) * (k - lo)


def stats(values_ns):
    if not values_ns:
        return "no data"
    v = [x / 1000.0 for x in values_ns]
    return "p50 %8.1f  p99 %8.1f  max %8.1f us  (n=%d)" % (pct(v, .5), pct(v, .99), max(v), len(v))


def lost(expected, got):
    """How many of `expected` are missing from `got`: what arrived of a burst
    is what was sent, less what was dropped (a message cut by a drop arrives
    as bytes of its own, matching nothing)."""
    matcher = difflib.SequenceMatcher(None, expected, got, autojunk=False)
    return len(expected) - sum(block.size for block in matcher.get_matching_blocks())


def compare(expected, got):
    for i, (e, g) in enumerate(zip(expected, got)):
        if e != g:
            return "message %d: got %s, want %s" % (i, g.hex()[:40], e.hex()[:40])
    if len(expected) != len(got):
        return "%d messages, want %d" % (len(got), len(expected))
    return ""


class Verdict:
    def __init__(self, name):
        self.name, self.problems, self.notes = name, [], []

    def need(self, ok, problem):
        if not ok:
            self.problems.append(problem)

    def note(self, text):
        self.notes.append(text)


def split(msgs):
    return ([(t, b) for t, b in msgs if not b.startswith(b"\xF0")],
            [(t, b) for t, b in msgs if b.startswith(b"\xF0")])


def check_song(v, drv, msgs, sysex_expected=True):
    shorts, longs = split(msgs)
    why = compare(SCHED_BYTES + STOP_SEQ, [b for _, b in shorts])
    v.need(not why, "song: " + why)
    if sysex_expected:
        sent = [x for x in drv["sx"] if x[2] == 0 and x[3] == 0]
        v.need(len(sent) == len(drv["sx"]) and sent, "a section message was refused")
        why = compare([section(i) for i in range(len(drv["sx"]))], [b for _, b in longs])
        v.need(not why, "section messages: " + why)
    v.note("received %d short + %d system exclusive messages" % (len(shorts), len(longs)))
    return shorts


def timing(v, drv, shorts):
    """Lateness at the receiver against the schedule. Time zero is taken
    inside Play(): it is estimated as the earliest write minus its offset."""
    writes = [s for s in drv["sends"] if s[2] >= 0 and "/" not in s[3]]
    n = min(len(SCHED), len(shorts), len(writes))
    if n == 0 or "T1" not in drv:
        return None
    offs = [SCHED[i][3] * 1_000_000 for i in range(n)]
    zero = min(writes[i][0] - offs[i] for i in range(n))
    zero = max(drv.get("T0", zero), min(zero, drv["T1"]))
    late = [shorts[i][0] - zero - offs[i] for i in range(n)]
    v.note("lateness at the receiver:   " + stats(late))
    v.note("lateness of the write call: " + stats([writes[i][0] - zero - offs[i] for i in range(n)]))
    return late


def check_play(name, d, meta, figures):
    v = Verdict(name)
    drv = read_drive(d)
    msgs, _ = read_capture(d)
    shorts = check_song(v, drv, msgs)
    v.need(not drv["errors"], "errors: %s" % drv["errors"])
    v.need("LOOPEXIT" in line(drv, "LOOPEXIT") and "ended=1" in line(drv, "LOOPEXIT"), "the song did not end")
    late = timing(v, drv, shorts)
    if late:
        figures.append((name, meta.get("target"), late))
    mon = os.path.join(d, "monitor")
    if os.path.isdir(mon):
        v.need(line(drv, "MONITOR").endswith(" 0"), "monitor not subscribed: " + line(drv, "MONITOR"))
        mmsgs, _ = read_capture(mon)
        why = compare([b for _, b in msgs], [b for _, b in mmsgs])
        v.need(not why, "the monitor on Volbren's port: " + why)
        v.note("the monitor subscribed to Volbren's port received %d messages" % len(mmsgs))
    return v


def check_stall(name, d, meta, figures):
    v = Verdict(name)
    drv = read_drive(d)
    msgs, _ = read_capture(d)
    check_song(v, drv, msgs)
    v.need(not drv["errors"], "errors: %s" % drv["errors"])
    v.need("ended=1" in line(drv, "LOOPEXIT"), "the song did not complete")
    writes = sorted(s[0] for s in drv["sends"] if s[2] >= 0)
    gap = max((b - a for a, b in zip(writes, writes[1:])), default=0)
    v.note("longest wait between two writes: %.0f ms (the receiver's queue was full); "
           "%d writes refused and retried" % (gap / 1e6, sum(1 for s in drv["sends"] if s[2] < 0)))
    return v


def check_bigsysex(name, d, meta, figures):
    v = Verdict(name)
    drv = read_drive(d)
    msgs, _ = read_capture(d)
    big = line(drv, "BIG")
    f = dict(x.split("=", 1) for x in big.split()[1:] if "=" in x)
    length = int(f.get("len", "0"))
    want = bytes([0xF0] + [k & 0x7F for k in range(1, length - 1)] + [0xF7])
    got = [b for _, b in msgs]
    small = bytes([0xF0, 0x43, 0x7E, 0x00, 0x11, 0x7F, 0xF7])
    if length <= 16384:
        v.need(f.get("send") == "0", "LongMsg refused: " + big)
        v.need(int(f.get("doneAfterNs", "-1")) >= 0, "the done flag was never set")
        v.need(want in got, "did not arrive whole")
        v.note("done after %.0f ms" % (int(f.get("doneAfterNs", "-1")) / 1e6))
    else:
        v.need(f.get("send") == "11", "over the limit, LongMsg gave %s, want 11" % f.get("send"))
        v.need(not any(b.startswith(want[:8]) for b in got), "part of it was sent")
    v.need(" send=0 done=1" in line(drv, "NEXT"), "the next message on the header: " + line(drv, "NEXT"))
    v.need(got and got[-1] == small, "the next message did not arrive")
    v.need(not [m for m in got if m.endswith(b"?")], "a message arrived cut short")
    v.note("received: " + ", ".join("%d bytes" % len(b) for b in got))
    return v


def check_burst(name, d, meta, figures):
    v = Verdict(name)
    drv = read_drive(d)
    msgs, _ = read_capture(d)
    args = dict(x.split("=") for x in line(drv, "BURST ").split()[2:])
    shorts_n, longs_n = int(args.get("shorts", 0)), int(args.get("longs", 0))
    expected = []
    for i in range(max(shorts_n, longs_n)):
        if i < shorts_n:
            expected.append(bytes([0x80 if i & 1 else 0x90, 36 + (i // 2) % 48,
                                   0 if i & 1 else 1 + (i // 2) % 127]))
        if i < longs_n:
            expected.append(bytes([0xF0] + [(k + i) & 0x7F for k in range(1, 6)] + [0xF7]))
    got = [b for _, b in msgs]
    why = compare(expected, got)
    v.need(not why, "burst: " + why)
    v.need(not drv["errors"], "errors: %s" % drv["errors"])
    v.need(not line(drv, "BURST_LONG_FAIL"), line(drv, "BURST_LONG_FAIL"))
    v.lost = lost(expected, got)
    v.close_ms = drv.get("close_ns", 0) / 1e6
    v.note("%d handed over, %d received, %d lost; CloseDev took %.0f ms; %d writes refused and retried"
           % (len(expected), len(msgs), v.lost, v.close_ms,
              sum(1 for s in drv["sends"] if s[2] < 0)))
    return v


def check_gone(name, d, meta, figures):
    v = Verdict(name)
    drv = read_drive(d)
    msgs, _ = read_capture(d)
    v.need(len(drv["errors"]) == 1, "%d error events, want 1" % len(drv["errors"]))
    v.need("HANG" not in drv, "hang: %s" % drv.get("HANG"))
    v.need(drv.get("EXIT") == "0", "driver exit %s" % drv.get("EXIT"))
    shorts, _ = split(msgs)
    got = [b for _, b in shorts]
    v.need(got == SCHED_BYTES[:len(got)], "what arrived is not the song's beginning")
    if drv["errors"] and "VANISH_BEGIN" in drv:
        v.note("error %.1f ms after the port began to go: %s"
               % ((drv["errors"][0][0] - drv["VANISH_BEGIN"]) / 1e6, drv["errors"][0][1]))
    v.note("%d song messages arrived before" % len(got))
    return v


def check_idle(name, d, meta, figures):
    v = Verdict(name)
    drv = read_drive(d)
    v.need(line(drv, "IDLE_ERROR 1"), "no error while idle: " + line(drv, "IDLE_ERROR"))
    v.need(len(drv["errors"]) == 1, "%d error events, want 1" % len(drv["errors"]))
    v.need("GetDevHandle=0" in line(drv, "IDLE_HANDLE"), line(drv, "IDLE_HANDLE"))
    v.need("prepare=5" in line(drv, "IDLE_LONGMSG"), "the next long message: " + line(drv, "IDLE_LONGMSG"))
    v.note(line(drv, "IDLE_ERROR"))
    return v


def check_replug(name, d, meta, figures):
    v = check_burst(name, d, meta, figures)
    listed = [l for l in read_lines(os.path.join(d, "list.txt")) if "Rig Keyboard" in l and '"' in l]
    v.need(listed, "not listed again")
    v.note("listed: " + (listed[0].strip() if listed else "-"))
    return v


def repetitions(verdicts):
    """One line per burst scenario over its runs (usb-burst, usb-burst-2, ...):
    messages lost in each, and how long CloseDev took."""
    runs = {}
    for v in verdicts:
        if hasattr(v, "lost") and not v.name.startswith("usb-replug"):
            runs.setdefault(v.name.split("-")[0] + "-burst", []).append(v)
    out = []
    for name, vs in sorted(runs.items()):
        vs.sort(key=lambda v: int(v.name.split("-")[2]) if v.name.count("-") == 2 else 1)
        closes = sorted(v.close_ms for v in vs)
        out.append("%-10s %2d runs, lost per run: %s; CloseDev ms min/median/max %.0f/%.0f/%.0f"
                   % (name, len(vs), ",".join(str(v.lost) for v in vs), closes[0],
                      closes[len(closes) // 2], closes[-1]))
    return out + [""] if out else []


CHECKS = {"play": check_play, "stall": check_stall, "bigsysex": check_bigsysex,
          "burst": check_burst, "vanish": check_gone, "unplug": check_gone,
          "idle": check_idle, "replug": check_replug}


def main():
    root = sys.argv[1]
    out, verdicts, figures = [], [], []
    inv = read_lines(os.path.join(root, "inventory", "list.txt"))
    if inv:
        out += ["[inventory]"] + ["  " + l for l in inv] + [""]
    for name in sorted(os.listdir(root)):
        d = os.path.join(root, name)
        meta = read_meta(d) if os.path.isdir(d) else {}
        check = CHECKS.get(meta.get("kind"))
        if check is None:
            continue
        try:
            v = check(name, d, meta, figures)
        except Exception as e:  # a broken scenario must not hide the others
            v = Verdict(name)
            v.need(False, "check failed: %r" % e)
        if meta.get("rc", "0") != "0":
            v.need(False, "driver exit code %s" % meta["rc"])
        verdicts.append(v)
        out.append("%s %s -> %s" % ("PASS" if not v.problems else "FAIL", name, meta.get("target")))
        out += ["  " + t for t in v.notes] + ["  PROBLEM: " + p for p in v.problems]
    out.append("")
    out += repetitions(verdicts)
    out.append("timing: lateness against the schedule, received minus due")
    for name, target, late in figures:
        out.append("  %-10s %-14s %s" % (name, target, stats(late)))
    failed = [v.name for v in verdicts if v.problems]
    out.append("scenarios: %d passed, %d failed%s" % (len(verdicts) - len(failed), len(failed),
                                                      (": " + ", ".join(failed)) if failed else ""))
    print("\n".join(out))
    return 1 if failed or not verdicts else 0


if __name__ == "__main__":
    sys.exit(main())
