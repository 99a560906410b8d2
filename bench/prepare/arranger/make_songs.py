#!/usr/bin/env python3
"""Writes the arranger songs of the structure benchmark.

Each song is an mma source (rendered to MIDI by the benchmark with mma, from
the style library of Debian's mma package) and, beside it, its true section
plan as JSON: the measure where each section starts, counted from 1 on the
song's bar grid after the pickup, and its name (intro, A to D, fill, break,
ending).

The songs are made the way a performer's arranger songs are: an intro in the
style's intro groove, main sections in the style's own variations with their
own chord progressions (and sometimes one groove shared by two sections that
differ only in chords and melody), one-measure fills in the style's fill
groove, a measure of silence or a stop of every part, the style's ending; a
melody on an mma SOLO track in many of them, sometimes with a pickup played
from tick 0 before the band comes in; 4/4, 3/4 and 6/8 styles.

Usage: make_songs.py OUTDIR   (writes OUTDIR/dev and OUTDIR/heldout)
The output is deterministic; the songs are committed, so run it only to
change the set.
"""

import json
import os
import random
import re
import sys

LIB = "/usr/share/mma/lib"

# Styles from the library, with the meter each is played in. Styles whose
# 6/8 counts six quarter beats to the bar are rendered with the MIDI file's
# division doubled, so that the file's 6/8 bar is the style's bar.
STYLES = [
    ("stdlib/8beat.mma", 4), ("stdlib/ballad.mma", 4), ("stdlib/beguine.mma", 4),
    ("stdlib/bigband.mma", 4), ("stdlib/bolero.mma", 4), ("stdlib/boneym.mma", 4),
    ("stdlib/bossanova.mma", 4), ("stdlib/broadway.mma", 4), ("stdlib/bubblerock.mma", 4),
    ("stdlib/chacha.mma", 4), ("stdlib/countryblues.mma", 4), ("stdlib/dsoul.mma", 4),
    ("stdlib/easyswing.mma", 4), ("stdlib/folkrock.mma", 4), ("stdlib/foxtrot.mma", 4),
    ("stdlib/hillcountry.mma", 4), ("stdlib/jazzrock.mma", 4), ("stdlib/lighttango.mma", 4),
    ("stdlib/mellowjazz.mma", 4), ("stdlib/modernjazz.mma", 4), ("stdlib/pianoballad.mma", 4),
    ("stdlib/rb.mma", 4), ("stdlib/rockballad.mma", 4), ("stdlib/salsa.mma", 4),
    ("stdlib/samba.mma", 4), ("stdlib/shuffleboggie.mma", 4), ("stdlib/slowblues.mma", 4),
    ("stdlib/slowcountry.mma", 4), ("stdlib/softrock.mma", 4), ("stdlib/swing.mma", 4),
    ("stdlib/50srock.mma", 4), ("stdlib/60srock.mma", 4), ("stdlib/popballad.mma", 4),
    ("stdlib/basicrock.mma", 4), ("stdlib/rock-128.mma", 4), ("stdlib/twist.mma", 4),
    ("stdlib/zydeco.mma", 4), ("stdlib/polka.mma", 4), ("stdlib/mambo.mma", 4),
    ("stdlib/tango.mma", 4), ("stdlib/strut.mma", 4), ("stdlib/son.mma", 4),
    ("kara/K50s_rock.mma", 4), ("kara/8beatmotown.mma", 4), ("kara/Kfunk1.mma", 4),
    ("kara/happyshuffle.mma", 4), ("kara/kbossa.mma", 4), ("kara/kwestballad.mma", 4),
    ("kara/2beatp.mma", 4), ("kara/twi.mma", 4), ("kara/fasttwist.mma", 4),
    ("yamaha/jazzbasie.mma", 4), ("yamaha/quando-g.s280.mma", 4), ("yamaha/w-rock.mma", 4),
    ("yamaha/western.mma", 4), ("yamaha/salsa1.mma", 4), ("yamaha/jazzbossa.mma", 4),
    ("stdlib/waltz.mma", 3), ("stdlib/jazzwaltz.mma", 3), ("stdlib/frenchwaltz.mma", 3),
    ("stdlib/latinwaltz.mma", 3), ("stdlib/countrywaltz.mma", 3), ("stdlib/rockwaltz.mma", 3),
    ("stdlib/fastjazzwaltz.mma", 3), ("stdlib/modernjazzwaltz.mma", 3),
    ("stdlib/broadwaywaltz.mma", 3), ("yamaha/jazzwaltz.mma", 3),
    ("stdlib/afro-cuban.mma", 6), ("stdlib/arpeggio68.mma", 6), ("stdlib/blues68.mma", 6),
    ("stdlib/68swing.mma", 6),
]

KEYS = ["C", "D", "E", "F", "G", "A", "Bb", "Eb"]
NOTE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "Bb": 10, "Eb": 3}
NAMES = ["C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"]
# Chords on the degrees of a major key: semitones above the key note, quality.
DEGREES = {1: (0, ""), 2: (2, "m"), 3: (4, "m"), 4: (5, ""), 5: (7, ""), 6: (9, "m"),
           7: (10, ""), 8: (7, "7")}
PROGRESSIONS = [
    [1, 6, 4, 5], [1, 4, 5, 1], [6, 4, 1, 5], [1, 5, 6, 4], [2, 5, 1, 6], [4, 5, 3, 6],
    [1, 3, 4, 8], [6, 2, 8, 1], [4, 1, 4, 5], [1, 7, 4, 1], [1, 1, 4, 4, 5, 5, 1, 8],
    [6, 6, 2, 2, 8, 8, 1, 1], [1, 4, 1, 5, 6, 4, 8, 1], [4, 4, 1, 1, 2, 8, 1, 1],
    [1, 2, 3, 4, 5, 4, 8, 1], [6, 5, 4, 8],
]
# Song forms: letters with their length in measures.
FORMS = [
    [("A", 8), ("B", 8), ("A", 8), ("B", 8)],
    [("A", 8), ("B", 8), ("A", 8), ("B", 8), ("C", 8), ("B", 8)],
    [("A", 16), ("B", 8), ("A", 16), ("B", 8)],
    [("A", 8), ("A", 8), ("B", 8), ("A", 8), ("B", 8)],
    [("A", 8), ("B", 8), ("C", 4), ("A", 8), ("B", 8)],
    [("A", 8), ("B", 8), ("C", 8), ("A", 8), ("B", 8), ("C", 8)],
    [("A", 4), ("B", 4), ("A", 4), ("B", 4), ("A", 4), ("B", 4)],
    [("A", 8), ("B", 12), ("A", 8), ("B", 12)],
    [("A", 8), ("B", 8), ("C", 8), ("D", 8), ("A", 8), ("B", 8)],
    [("A", 16), ("B", 16), ("A", 16)],
    [("A", 8), ("B", 8), ("A", 8), ("C", 8), ("A", 8)],
]
VOICES = ["Flute", "TenorSax", "Trumpet", "Clarinet", "Violin", "Oboe", "AltoSax", "Harmonica"]


def grooves(path):
    text = open(os.path.join(LIB, path), encoding="latin-1").read()
    names = re.findall(r"^\s*DefGroove\s+(\S+)", text, re.M | re.I)
    seen = []
    for n in names:
        if n not in seen:
            seen.append(n)
    intro = [n for n in seen if "intro" in n.lower()]
    end = [n for n in seen if re.search("end", n, re.I)]
    fill = [n for n in seen if "fill" in n.lower()]
    brk = [n for n in seen if "break" in n.lower()]
    main = [n for n in seen if n not in intro + end + fill + brk and "-44" not in n]
    return main, intro, end, fill


def dur(beats):
    return {0.5: "8", 1: "4", 1.5: "4.", 2: "2", 3: "2.", 4: "1", 6: "1."}[beats]


# Rhythms of one measure of melody, in beats, for each count of beats.
RHYTHMS = {
    4: [[1, 1, 1, 1], [2, 1, 1], [1, 0.5, 0.5, 2], [1.5, 0.5, 1, 1], [0.5, 0.5, 1, 2],
        [1, 1, 2], [3, 1], [2, 2], [0.5, 0.5, 0.5, 0.5, 1, 1]],
    3: [[1, 1, 1], [2, 1], [1, 0.5, 0.5, 1], [1.5, 0.5, 1], [3]],
    6: [[3, 3], [1, 1, 1, 3], [2, 1, 2, 1], [1, 1, 1, 1, 1, 1], [3, 1, 1, 1]],
}


def chord_name(key, degree):
    semis, quality = DEGREES[degree]
    return NAMES[(NOTE[key] + semis) % 12] + quality


def chord_tones(key, degree):
    semis, quality = DEGREES[degree]
    root = NOTE[key] + semis
    third = 3 if quality == "m" else 4
    return [(root + i) % 12 for i in (0, third, 7)]


def melody_measure(rng, key, degree, beats):
    """One measure of melody over a chord: MIDI note numbers near the fifth octave."""
    tones = chord_tones(key, degree)
    scale = [(NOTE[key] + s) % 12 for s in (0, 2, 4, 5, 7, 9, 11)]
    notes = []
    for i, d in enumerate(rng.choice(RHYTHMS[beats])):
        pcs = tones if i == 0 or d >= 2 else scale
        pc = rng.choice(pcs)
        pitch = 60 + pc + (12 if pc < 5 else 0)
        notes.append("%s %d" % (dur(d), pitch))
    return "{" + "; ".join(notes) + ";}"


def chord_line(chords, beats):
    """A measure's chords: one, or two splitting the measure."""
    if len(chords) == 1:
        return chords[0]
    half = beats // 2
    return " ".join([chords[0]] + ["/"] * (half - 1) + [chords[1]] + ["/"] * (beats - half - 1))


def make_song(index, rng):
    path, counted = STYLES[index % len(STYLES)]
    main, intro, end, fill = grooves(path)
    # The beats mma counts in the style's bar (quarters).
    time = re.findall(r"^\s*Time\s+(\d+)", open(os.path.join(LIB, path), encoding="latin-1").read(),
                      re.M | re.I)
    beats = int(time[0])
    style = os.path.splitext(os.path.basename(path))[0]
    key = rng.choice(KEYS)
    form = list(rng.choice(FORMS))
    letters = sorted({name for name, _ in form})
    # The letters' music: a progression, a groove, a melody.
    progs = rng.sample(PROGRESSIONS, len(letters))
    shared = len(letters) >= 2 and rng.random() < 0.3  # B keeps A's groove
    variations = rng.sample(main, min(len(main), len(letters)))
    groove = {}
    for i, name in enumerate(letters):
        groove[name] = variations[i % len(variations)]
        if shared and name == "B":
            groove[name] = groove["A"]
    two_chords = {name: rng.random() < 0.25 and beats in (4, 6) for name in letters}
    has_melody = rng.random() < 0.65
    pickup = has_melody and beats == 4 and rng.random() < 0.3
    fills = bool(fill) and rng.random() < 0.6
    breaks = rng.random() < 0.3
    intro_len = rng.choice([2, 4]) if rng.random() < 0.85 else 0
    end_len = rng.choice([1, 2, 2, 4])
    melodies = {}
    for name in letters:
        length = max(n for x, n in form if x == name)
        prog = progs[letters.index(name)]
        melodies[name] = [melody_measure(rng, key, prog[m % len(prog)], beats) for m in range(length)]

    lines = ["// %s: an arranger song in the style %s (%s)" % (index, style, path),
             "RndSeed %d" % (1000 + index), "Tempo %d" % rng.choice([84, 96, 108, 120, 132]),
             "KeySig C",
             "Solo Voice %s" % rng.choice(VOICES), "Solo Volume f"]
    truth = []
    measure = 1
    up = 0

    def entry(name):
        truth.append({"measure": measure, "label": name})

    def bar(chords, melody=""):
        nonlocal measure
        lines.append("%d %s %s" % (measure, chords, melody))
        measure += 1

    lines.append("Groove %s" % (intro[0] if intro else main[0]))
    if pickup:
        # A melody pickup of one or two beats from tick 0, the band on the next bar line.
        up = rng.choice([1, 2])
        lines.append("Time %d" % up)
        notes = "; ".join("4 %d" % (60 + NOTE[key] + 7 + 2 * i) for i in range(up))
        lines.append("0 z! {%s;}" % notes)
        lines.append("Groove %s" % (intro[0] if intro else main[0]))
    if intro_len:
        entry("intro")
        for m in range(intro_len):
            bar(chord_name(key, [1, 4, 5, 1][m % 4] if intro_len > 2 else [1, 5][m]))
    prev = None
    for si, (name, length) in enumerate(form):
        prog = progs[letters.index(name)]
        last_section = si + 1 == len(form)
        fill_here = fills and not last_section and rng.random() < 0.5
        if prev != name or truth[-1]["label"] in ("fill", "break"):
            entry(name)
        lines.append("Groove %s" % groove[name])
        for m in range(length):
            if fill_here and m == length - 1:
                entry("fill")
                lines.append("Groove %s" % rng.choice(fill))
            if two_chords[name]:
                chords = [chord_name(key, prog[(2 * m) % len(prog)]),
                          chord_name(key, prog[(2 * m + 1) % len(prog)])]
            else:
                chords = [chord_name(key, prog[m % len(prog)])]
            melody = melodies[name][m % len(melodies[name])] if has_melody else ""
            bar(chord_line(chords, beats), melody)
        prev = name
        if breaks and not last_section and not fill_here and rng.random() < 0.35:
            entry("break")
            # Silence, or every part stopping after one stroke.
            if rng.random() < 0.5:
                bar("z!")
            else:
                bar(chord_name(key, 5) + " " + " ".join(["z!"] * (beats - 1)))
            prev = "break"
    entry("ending")
    lines.append("Groove %s" % (end[0] if end else main[0]))
    for m in range(end_len):
        bar(chord_name(key, 1))
    meter = {4: "4/4", 3: "3/4", 6: "6/8"}[counted]
    # mma's Time 6 styles write 6/8 over bars of six quarters.
    scale = 2 if counted == 6 and beats == 6 else 1
    truth_doc = {"style": path, "meter": meter, "pickup_beats": float(up),
                 "division_scale": scale, "total_measures": measure - 1, "sections": truth}
    return "\n".join(lines) + "\n", truth_doc


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    rng = random.Random(23)
    plan = [("dev", 0, 72), ("heldout", 1000, 24)]
    for folder, base, count in plan:
        os.makedirs(os.path.join(out, folder), exist_ok=True)
        for i in range(count):
            # Held-out songs walk the styles in another order.
            index = i if folder == "dev" else (i * 7 + 3)
            source, truth = make_song(index, random.Random(rng.random() + base))
            name = "%03d-%s" % (i + 1, os.path.splitext(os.path.basename(STYLES[index % len(STYLES)][0]))[0])
            with open(os.path.join(out, folder, name + ".mma"), "w") as f:
                f.write(source)
            with open(os.path.join(out, folder, name + ".json"), "w") as f:
                json.dump(truth, f, indent=1)
                f.write("\n")


if __name__ == "__main__":
    main()
