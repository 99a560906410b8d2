#!/usr/bin/python3
"""Drives the Prepare window and Volbren over AT-SPI and the X server, as a
person with a mouse, a keyboard or a screen reader would.

    prepare_window.py prepare PID   checks every control's name and the
                                    timeline's keyboard and screen-reader use;
                                    moves a section's start with the mouse,
                                    changes a section with a key, listens to
                                    the Monitor and stops, saves; prints the
                                    plan saved
    prepare_window.py play PID      presses Play and waits until it plays
    prepare_window.py queue PID     in Volbren: Load, the Monitor device, Queue;
                                    waits for "Ready"

Needs the accessibility bus of the session the programs run in and xdotool.
Exits 1 with what went wrong."""

import re
import subprocess
import sys
import time

import pyatspi

# Roles a person operates: each must have a name a screen reader can say.
CONTROLS = {pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
            pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_COMBO_BOX, pyatspi.ROLE_TEXT,
            pyatspi.ROLE_ENTRY, pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER,
            pyatspi.ROLE_SCROLL_BAR, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_MENU}


class Failed(Exception):
    pass


def app_of(pid, timeout=20):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == pid and app.childCount > 0:
                return app
        time.sleep(0.3)
    raise Failed(f"no accessible application for process {pid}")


def nodes(root):
    stack = [root]
    while stack:
        node = stack.pop()
        try:
            yield node
            stack.extend(c for c in node if c is not None)
        except Exception:  # gone while read
            continue


def find(app, role, name=None, timeout=10):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        for n in nodes(app):
            try:
                if n.getRole() == role and (name is None or n.name == name):
                    return n
            except Exception:
                continue
        time.sleep(0.2)
    raise Failed(f"no {pyatspi.Role(role)} named {name!r}")


def text_of(node):
    return node.queryText().getText(0, -1)


def wait(what, check, timeout=15):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = check()
        if value:
            return value
        time.sleep(0.2)
    raise Failed(f"timed out waiting for {what}")


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)
    time.sleep(0.15)


def centre(node):
    x, y, w, h = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return x + w // 2, y + h // 2


def press(node):
    node.queryAction().doAction(0)
    time.sleep(0.3)


def status_of(app):
    bar = find(app, pyatspi.ROLE_STATUS_BAR)
    return " ".join(n.name for n in nodes(bar) if n.getRole() == pyatspi.ROLE_LABEL)


def prepare(pid):
    app = app_of(pid)
    timeline = find(app, pyatspi.ROLE_SLIDER, "Timeline")
    plan = find(app, pyatspi.ROLE_TEXT, "Plan as a --sections list")
    # The song opens with its own plan.
    wait("the song's plan", lambda: text_of(plan))
    before = text_of(plan)
    print(f"opened with: {before}")

    # 1. Every control has a name.
    unnamed = []
    for n in nodes(app):
        try:
            if n.getRole() in CONTROLS and not n.name.strip():
                unnamed.append(f"{n.getRoleName()} in {n.parent.name or n.parent.getRoleName()}")
        except Exception:
            continue
    if unnamed:
        raise Failed("controls without a name: " + "; ".join(unnamed))

    # 2. The timeline's sections as a screen reader finds them.
    blocks = [timeline[i] for i in range(timeline.childCount)]
    entries = before.split(",")
    if len(blocks) != len(entries):
        raise Failed(f"{len(blocks)} sections on the timeline, {len(entries)} in the plan")
    main_a = next((b for b in blocks if b.name.startswith("Main A")), None)
    if main_a is None:
        raise Failed("no section Main A: " + "; ".join(b.name for b in blocks))
    m = re.search(r"measures (\d+) to (\d+)", main_a.name)
    if not m:
        raise Failed(f"Main A says no measures: {main_a.name}")
    first, last = int(m.group(1)), int(m.group(2))

    # 3. The mouse: drag the start of Main A one measure later.
    x, y, w, h = main_a.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    per_measure = w / (last - first + 1)
    grab_x, grab_y = x, y + h // 2
    xdo("mousemove", grab_x, grab_y)
    xdo("mousedown", 1)
    for step in range(1, 6):
        xdo("mousemove", int(grab_x + per_measure * step / 5), grab_y)
    xdo("mouseup", 1)
    moved = f"{first + 1}:A"
    wait(f"{moved} in the plan after the drag", lambda: moved in text_of(plan).split(","))
    print(f"dragged: {text_of(plan)}")

    # 4. The keyboard: the timeline has focus from the click; Home, then to
    # the start of Main A with Ctrl+Right, and C makes it main C.
    xdo("key", "Home")
    if timeline.queryValue().currentValue != 1:
        raise Failed(f"Home: the cursor is at {timeline.queryValue().currentValue}")
    for _ in range(first):
        xdo("key", "Right")
    said = timeline.description
    if not said.startswith(f"Measure {first + 1} of"):
        raise Failed(f"after {first} steps right the timeline says {said!r}")
    xdo("key", "c")
    changed = f"{first + 1}:C"
    wait(f"{changed} in the plan", lambda: changed in text_of(plan).split(","))
    print(f"changed: {text_of(plan)}")
    if "Main C" not in timeline.description:
        raise Failed(f"the timeline does not say the new section: {timeline.description!r}")

    # 5. Listen from the cursor to the Monitor (the last output), then Stop.
    press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Play"))
    wait("Listen playing", lambda: "Playing from measure" in status_of(app))
    time.sleep(1.5)
    press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Stop"))
    wait("Listen stopped", lambda: "Stopped" in status_of(app))
    print("listened and stopped")

    # 6. Save (the folder is the window's default), pressed as a screen reader presses.
    press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Save"))
    status = wait("Saved", lambda: "Saved Output.mid" in status_of(app) and status_of(app))
    print(f"status: {status}")
    print(f"plan saved: {text_of(plan)}")


def play(pid):
    app = app_of(pid)
    press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Play"))
    wait("Listen playing", lambda: "Playing from measure" in status_of(app))
    time.sleep(1)


def queue(pid):
    app = app_of(pid)
    status = find(app, pyatspi.ROLE_TEXT, "Status")
    press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Load Output.mid"))
    loaded = wait("Load", lambda: "items loaded" in text_of(status) and text_of(status))
    print(f"Load: {loaded}")
    devices = find(app, pyatspi.ROLE_LIST, "Devices")
    rows = [devices[i] for i in range(devices.childCount)]
    monitor = next((i for i, r in enumerate(rows) if r.name == "Monitor"), None)
    if monitor is None:
        raise Failed("no Monitor device: " + ", ".join(r.name for r in rows))
    xdo("mousemove", *centre(rows[monitor]))
    xdo("click", 1)
    press(find(app, pyatspi.ROLE_PUSH_BUTTON, "Queue"))
    ready = wait("Ready", lambda: text_of(status) == "Ready" and text_of(status), timeout=30)
    print(f"Queue: {ready}")


def main(argv):
    try:
        {"prepare": prepare, "play": play, "queue": queue}[argv[1]](int(argv[2]))
    except Failed as e:
        print(f"prepare_window: {e}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
