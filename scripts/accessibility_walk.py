#!/usr/bin/python3
"""Walks the accessibility tree of the running window program the way a screen reader
reads it (AT-SPI) and checks that every interactive element has a role and a name.

    accessibility_walk.py LABEL [--dump]

Prints one line per interactive element ("role 'name' [states]"), then the elements
without a name; exits 1 when there is any, 2 when the program is not on the bus.
Run by scripts/accessibility.sh inside its own D-Bus session and virtual display.
"""
import sys
import time

import pyatspi

# Roles a person acts on (press, toggle, type into, pick).
INTERACTIVE = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PASSWORD_TEXT,
    pyatspi.ROLE_SPIN_BUTTON,
    pyatspi.ROLE_SLIDER,
    pyatspi.ROLE_LINK,
    pyatspi.ROLE_MENU_ITEM,
    pyatspi.ROLE_LIST_ITEM,
}


# The program's name on the bus (its application name).
NAME = "Teko VPN"


def application(name, seconds=20):
    deadline = time.time() + seconds
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    return None


def walk(node, depth, out):
    try:
        role = node.getRole()
        states = node.getState()
    except Exception:  # an element that went away while it was read
        return
    showing = states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)
    out.append((depth, node, role, showing, states))
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            walk(child, depth + 1, out)


def main():
    label = sys.argv[1] if len(sys.argv) > 1 else "window"
    dump = "--dump" in sys.argv
    app = application(NAME)
    if app is None:
        desktop = pyatspi.Registry.getDesktop(0)
        names = [desktop.getChildAtIndex(i).name for i in range(desktop.childCount)]
        print(f"{label}: the program is not on the accessibility bus (there: {names})",
              file=sys.stderr)
        return 2
    nodes = []
    walk(app, 0, nodes)
    if dump:
        for depth, node, role, showing, _ in nodes:
            print("  " * depth + f"{node.getRoleName()} '{node.name}'" + ("" if showing else " (hidden)"))
    interactive = [(node, role, states) for _, node, role, showing, states in nodes
                   if showing and (role in INTERACTIVE or states.contains(pyatspi.STATE_FOCUSABLE)
                                   and role not in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW))]
    unnamed = []
    print(f"{label}: {len(interactive)} interactive elements shown")
    for node, role, states in interactive:
        flags = [flag for flag, state in (("focusable", pyatspi.STATE_FOCUSABLE),
                                          ("selected", pyatspi.STATE_SELECTED),
                                          ("checked", pyatspi.STATE_CHECKED))
                 if states.contains(state)]
        name = (node.name or "").strip()
        print(f"  {node.getRoleName()} '{name}' [{' '.join(flags)}]")
        # A scroll bar is announced by its role and position; it needs no name.
        if role == pyatspi.ROLE_SCROLL_BAR:
            continue
        if not name or role == pyatspi.ROLE_UNKNOWN or role == pyatspi.ROLE_FILLER:
            unnamed.append(node)
    if unnamed:
        print(f"{label}: {len(unnamed)} without a role or a name:")
        for node in unnamed:
            parent = node.parent
            print(f"  {node.getRoleName()} '{node.name}' in {parent.getRoleName() if parent else '?'}"
                  f" '{parent.name if parent else ''}'")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
