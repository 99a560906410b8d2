#!/usr/bin/python3
"""Reads the program's window over AT-SPI, as a screen reader does, and
checks the role every choice reports: each radio button a radio button with
its checked state, each check box a check box.

    atspi_roles.py PID

Needs the accessibility bus of the session the program runs in. Exits 1
with what it found when a role or state is wrong, or when the window does
not appear within 20 seconds."""

import sys
import time

import pyatspi

RADIOS = ["Intro 1", "Intro 2", "Intro 3", "Intro 4", "Ending 1", "Ending 2",
          "Ending 3", "Ending 4", "Roland", "Yamaha", "Korg"]
CHECK_BOXES = ["Intro on", "Click", "Korg Fill", "sFill", "NoStl"]
# Checked when the dialog opens.
CHECKED = {"Intro 1", "Ending 1", "Korg", "Intro on"}


def controls(pid):
    """Name -> (role, role name, checked) of every object of the program's tree."""
    found = {}
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.get_process_id() != pid:
            continue
        stack = [app]
        while stack:
            node = stack.pop()
            try:
                found.setdefault(node.name, (node.getRole(), node.getRoleName(),
                                             node.getState().contains(pyatspi.STATE_CHECKED)))
                stack.extend(c for c in node if c is not None)
            except Exception:  # an object that went away while read
                continue
    return found


def main(pid):
    end = time.monotonic() + 20
    found = {}
    while time.monotonic() < end:
        found = controls(pid)
        if all(n in found for n in RADIOS + CHECK_BOXES):
            break
        time.sleep(0.5)
    bad = []
    for names, role, role_name in ((RADIOS, pyatspi.ROLE_RADIO_BUTTON, "radio button"),
                                   (CHECK_BOXES, pyatspi.ROLE_CHECK_BOX, "check box")):
        for name in names:
            if name not in found:
                bad.append(f"{name}: not found")
                continue
            got_role, got_name, checked = found[name]
            if got_role != role:
                bad.append(f"{name}: {got_name}, wants {role_name}")
            if checked != (name in CHECKED):
                bad.append(f"{name}: checked {checked}, wants {name in CHECKED}")
    if bad:
        print("atspi: " + "; ".join(bad))
        return 1
    print(f"atspi: {len(RADIOS)} radio buttons and {len(CHECK_BOXES)} check boxes report their roles")
    return 0


if __name__ == "__main__":
    sys.exit(main(int(sys.argv[1])))
