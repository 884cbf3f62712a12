#!/usr/bin/python3
"""Goes through every page, sheet and dialog of the running window program the way a person
does (real pointer clicks at the places its accessibility tree gives, AT-SPI as a screen
reader reads it) and checks what a screen reader would say on each of them.

    accessibility_walk.py LABEL --language en|ru [--dump] [--empty] [--keys]

For every screen it prints one line per interactive element ("role 'name' [states]"), then
the faults found there:
  - an interactive element without a role or a name (scroll bars need no name);
  - a sheet, dialog or alert without a name;
  - a name that is no speech: a file name, a type name ("Button"), a link;
  - in the Russian window, English text from the interface;
  - the same element announced twice (a control inside a control of the same name);
  - buttons with the same name and no description on one screen (which one is which?);
  - a screen, sheet or control the walk cannot reach;
  - on a choice (language, routing, plan and payment), no element told as the chosen one;
  - on the routing and account screens, a Tab stop without a name, or two stops in a row on
    one element;
  - with --keys: Escape over a sheet that does not close it, or that acts on the page below;
    Tab reaching elements that a screen on top covers.
Exits 1 when there is any fault, 2 when the program is not on the bus.
Run by scripts/accessibility.sh inside its own D-Bus session and virtual display: the window
starts narrow (420 px); the walk goes through the narrow shell, widens the window to 1280 px
and goes through the desktop shell. With --empty (no server, no account) it checks only the
first screen and the add-server sheet in both shells.
"""
import glob
import os
import re
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

import pyatspi

# The program's name on the bus (its application name).
NAME = "Teko VPN"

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
# Roles that are announced by their name when they appear.
ANNOUNCED = {pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT}

# Names that are not speech: a picture's file, a type's name, an address.
NOT_SPEECH = re.compile(r"(\.(svg|png|jpe?g|qml|ico)\b|^qrc:|^file:|^(button|item|rectangle|"
                        r"mousearea|image|icon|text|label|control|pressarea)$|^QQuick)",
                        re.IGNORECASE)

# Words that are the same in both languages: product and protocol names, key names, and the
# test data the walk is given (server names, the stand-in account's places and user).
SAME_IN_BOTH = {
    "teko", "vpn", "vless", "vmess", "trojan", "xray", "quic", "socks", "http", "https", "tun",
    "ctrl", "alt", "shift", "english", "test", "user", "server", "netherlands", "germany",
    "finland", "poland", "promo", "ping", "url", "id", "ms", "json",
}
# The release notes the stand-in update endpoint sends: the service's text, not the window's.
DATA_TEXTS = {"Faster connection start."}


def catalogue():
    """English source text → Russian, from the interface's translation files."""
    here = os.path.dirname(os.path.abspath(__file__))
    texts = {}
    for path in glob.glob(os.path.join(here, "..", "src", "app", "l10n", "translations", "*_ru.ts")):
        for message in ElementTree.parse(path).getroot().iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            if translation is None:
                continue
            forms = [form.text or "" for form in translation.iter("numerusform")]
            text = forms[0] if forms else (translation.text or "")
            if source and text:
                texts.setdefault(source, text)
    return texts


class Walk:
    def __init__(self, label, language, dump):
        self.label = label
        self.language = language
        self.dump = dump
        self.texts = catalogue() if language == "ru" else {}
        self.faults = []
        self.screens = 0
        self.app = None
        # Controls that may share a name because they do the same: the header's and the
        # empty state's "Add server" open the same sheet, the desktop's sidebar and its
        # settings page both open Routing.
        self.same_action = {self.t("Add server"), self.t("Routing")}

    # ---- the tree ----
    def find_app(self, seconds=20):
        deadline = time.time() + seconds
        while time.time() < deadline:
            desktop = pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                app = desktop.getChildAtIndex(index)
                if app is not None and app.name == NAME:
                    self.app = app
                    return app
            time.sleep(0.2)
        return None

    def nodes(self):
        out = []

        def walk(node, depth, parents):
            try:
                role = node.getRole()
                states = node.getState()
                name = (node.name or "").strip()
                description = (node.description or "").strip()
            except Exception:  # an element that went away while it was read
                return
            showing = states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)
            entry = {"node": node, "role": role, "states": states, "name": name,
                     "description": description, "showing": showing, "depth": depth,
                     "parents": parents}
            out.append(entry)
            for index in range(node.childCount):
                try:
                    child = node.getChildAtIndex(index)
                except Exception:
                    continue
                if child is not None:
                    walk(child, depth + 1, parents + [entry])

        walk(self.app, 0, [])
        return out

    def t(self, english):
        """The text as the window shows it in the walk's language."""
        return self.texts.get(english, english) if self.language == "ru" else english

    def shown(self, name, role=None):
        return [entry for entry in self.nodes()
                if entry["showing"] and entry["name"] == name
                and (role is None or entry["role"] == role)]

    def wait_for(self, name, role=None, seconds=8, index=0):
        deadline = time.time() + seconds
        while time.time() < deadline:
            hits = self.shown(name, role)
            if len(hits) > index:
                return hits[index]
            time.sleep(0.2)
        return None

    def wait_gone(self, name, role=None, seconds=5):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if not self.shown(name, role):
                return True
            time.sleep(0.2)
        return False

    # ---- acting as a person does ----
    def click(self, english, role=pyatspi.ROLE_PUSH_BUTTON, index=0, last=False, settle=0.8,
              literal=False):
        name = english if literal else self.t(english)
        entry = self.wait_for(name, role, index=0 if last else index)
        if entry is not None and last:
            entry = self.shown(name, role)[-1]
        if entry is None:
            self.fault(f"cannot reach '{name}' ({role if role else 'any role'})")
            return False
        extents = entry["node"].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x, y = extents.x + extents.width // 2, extents.y + extents.height // 2
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
        time.sleep(settle)
        return True

    def key(self, name, settle=0.8):
        subprocess.run(["xdotool", "key", name], check=True)
        time.sleep(settle)

    def resize(self, width, height):
        # Moved to the corner too: the window opened centred at its narrow width, and
        # widened there it would reach past the screen's edge, out of the pointer's reach.
        subprocess.run(["xdotool", "search", "--onlyvisible", "--name", NAME, "windowmove", "0", "0",
                        "windowsize", str(width), str(height)], check=True, stdout=subprocess.DEVNULL)
        time.sleep(1.5)

    def fault(self, text, screen=None):
        self.faults.append(f"{self.label}, {screen or self.current}: {text}")
        print(f"    FAULT: {text}")

    # ---- the checks ----
    current = "start"

    def check(self, screen, data_labels=False, choice=False):
        """Checks the screen the window shows now. data_labels: the screen's static texts
        are the user's data (log lines), in whatever language they were written. choice: the
        screen is a choice among several, and the chosen one must be told as such."""
        self.current = screen
        self.screens += 1
        time.sleep(0.3)
        nodes = self.nodes()
        shown = self.on_top([entry for entry in nodes if entry["showing"]
                             and entry["role"] != pyatspi.ROLE_APPLICATION])
        if self.dump:
            for entry in shown:
                print("  " * entry["depth"] + f"{entry['node'].getRoleName()} '{entry['name']}'"
                      + (f" — '{entry['description']}'" if entry["description"] else ""))
        interactive = [entry for entry in shown
                       if entry["role"] in INTERACTIVE
                       or entry["states"].contains(pyatspi.STATE_FOCUSABLE)
                       and entry["role"] not in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW)]
        print(f"  {self.label} · {screen}: {len(interactive)} interactive elements shown")
        if not interactive:
            self.fault("nothing to act on: the screen is empty to a screen reader")
        for entry in interactive:
            flags = [flag for flag, state in (("selected", pyatspi.STATE_SELECTED),
                                              ("checked", pyatspi.STATE_CHECKED),
                                              ("disabled", None))
                     if state is not None and entry["states"].contains(state)]
            if not entry["states"].contains(pyatspi.STATE_ENABLED):
                flags.append("disabled")
            described = f" — '{entry['description']}'" if entry["description"] else ""
            print(f"    {entry['node'].getRoleName()} '{entry['name']}'{described}"
                  + (f" [{' '.join(flags)}]" if flags else ""))
        for entry in interactive:
            role, name = entry["role"], entry["name"]
            what = f"{entry['node'].getRoleName()} '{name}'"
            # A scroll bar is announced by its role and position; it needs no name.
            if role == pyatspi.ROLE_SCROLL_BAR:
                continue
            if role in (pyatspi.ROLE_UNKNOWN, pyatspi.ROLE_FILLER, pyatspi.ROLE_PANEL):
                self.fault(f"{what}: no role")
            elif not name:
                self.fault(f"{entry['node'].getRoleName()} without a name"
                           + self.where(entry))
        for entry in shown:
            if entry["role"] in ANNOUNCED and not entry["name"]:
                self.fault(f"{entry['node'].getRoleName()} without a name" + self.where(entry))
        for entry in shown:
            for text in (entry["name"], entry["description"]):
                if text and NOT_SPEECH.search(text):
                    self.fault(f"{entry['node'].getRoleName()} '{text}': not speech")
        if self.language == "ru":
            for entry in shown:
                if data_labels and entry["role"] in (pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC):
                    continue
                for text in (entry["name"], entry["description"]):
                    if text in DATA_TEXTS:
                        continue
                    english = self.english(text)
                    if english:
                        self.fault(f"{entry['node'].getRoleName()} '{text}': English "
                                   f"({', '.join(english)}) in the Russian window")
        for entry in interactive:
            for parent in entry["parents"]:
                if (parent["name"] == entry["name"] and entry["name"]
                        and (parent["role"] in INTERACTIVE)):
                    self.fault(f"{entry['node'].getRoleName()} '{entry['name']}' is announced "
                               f"twice (inside {parent['node'].getRoleName()} of the same name)")
                    break
        if choice and not any(entry["states"].contains(pyatspi.STATE_SELECTED)
                              or entry["states"].contains(pyatspi.STATE_CHECKED)
                              for entry in interactive):
            self.fault("no element is told as the chosen one (selected or checked)")
        # Controls of one role and name that no description tells apart.
        controls = {}
        for entry in interactive:
            if entry["name"] and entry["role"] in INTERACTIVE:
                controls.setdefault((entry["role"], entry["name"]), []).append(entry)
        for (role, name), same in controls.items():
            descriptions = [entry["description"] for entry in same]
            if (len(same) > 1 and name not in self.same_action
                    and (not all(descriptions) or len(set(descriptions)) < len(descriptions))):
                self.fault(f"{len(same)} × {same[0]['node'].getRoleName()} '{name}'"
                           + f" ({', '.join(repr(text) for text in descriptions)})"
                           + ": which one is which?")

    @staticmethod
    def extents(entry):
        try:
            box = entry["node"].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return (box.x, box.y, box.width, box.height)
        except Exception:
            return None

    def on_top(self, shown):
        """What a person meets: a modal sheet or dialog covers the window, and a screen over
        the whole shell covers it. Qt leaves what is covered in the tree; the checks (and the
        names that must differ) are about what is on top."""
        top = None
        dialogs = [entry for entry in shown if entry["role"] == pyatspi.ROLE_DIALOG]
        frames = [entry for entry in shown if entry["role"] == pyatspi.ROLE_FRAME]
        if dialogs:
            top = dialogs[-1]
        elif frames:
            # A screen over the whole shell: a pane as large as the window that comes after
            # the shell's first element (the narrow shell's own page is the first).
            frame = frames[0]
            children = [entry for entry in shown
                        if entry["parents"] and entry["parents"][-1] is frame]
            # (The root's navigator stays in the tree, empty, once its screen is left.)
            covering = [entry for entry in children[1:]
                        if entry["role"] == pyatspi.ROLE_LAYERED_PANE
                        and self.extents(entry) == self.extents(frame)
                        and any(item is not entry and any(parent is entry for parent in item["parents"])
                                and item["states"].contains(pyatspi.STATE_FOCUSABLE)
                                for item in shown)]
            if covering:
                top = covering[-1]
        if top is None:
            return shown
        return [entry for entry in shown
                if entry is top or any(parent is top for parent in entry["parents"])]

    def focused(self):
        # Qt marks every focus scope around the focused item as focused too: the deepest one
        # is the element that has the keyboard.
        found = None
        for entry in self.nodes():
            if entry["states"].contains(pyatspi.STATE_FOCUSED) and entry["role"] not in (
                    pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW, pyatspi.ROLE_APPLICATION):
                if found is None or entry["depth"] > found["depth"]:
                    found = entry
        return found

    def tab_order(self, screen, stops=14):
        """Goes through the screen with Tab, as a keyboard user does: every stop must be a
        named element, and no element may take two stops in a row."""
        self.current = screen
        seen = []
        covered = 0
        for _ in range(stops):
            self.key("Tab", settle=0.25)
            entry = self.focused()
            name = f"{entry['node'].getRoleName()} '{entry['name']}'" if entry else "nothing"
            if entry is not None and entry["description"]:
                name += f" — '{entry['description']}'"
            if entry is not None and self.keys:
                shown = [item for item in self.nodes() if item["showing"]
                         and item["role"] != pyatspi.ROLE_APPLICATION]
                if not any(item["node"] == entry["node"] for item in self.on_top(shown)):
                    covered += 1
            if seen and seen[-1] == name and entry is not None:
                self.fault(f"Tab stays on {name} (two stops for one element)")
                break
            if entry is not None and not entry["name"] and entry["role"] != pyatspi.ROLE_SCROLL_BAR:
                self.fault(f"Tab reaches {entry['node'].getRoleName()} without a name"
                           + self.where(entry))
            seen.append(name)
        print(f"  {self.label} · {screen}, Tab order: " + " → ".join(seen))
        if covered:
            self.fault(f"Tab reaches {covered} of {len(seen)} elements under the screen on top")

    def escape_closes(self, title):
        """Escape closes the sheet on top and nothing else."""
        before = [entry["name"] for entry in self.nodes()
                  if entry["showing"] and entry["role"] == pyatspi.ROLE_HEADING]
        self.key("Escape")
        if not self.wait_gone(self.t(title), pyatspi.ROLE_DIALOG, seconds=2):
            self.fault(f"Escape does not close the sheet '{self.t(title)}'")
            self.close_sheet(title)
        after = [entry["name"] for entry in self.nodes()
                 if entry["showing"] and entry["role"] == pyatspi.ROLE_HEADING]
        if [name for name in before if name != self.t(title)] != after:
            self.fault(f"Escape over the sheet '{self.t(title)}' also acts on the page below "
                       f"(headings {before} → {after})")
            return False
        return True

    def where(self, entry):
        for parent in reversed(entry["parents"]):
            if parent["name"]:
                return f" in {parent['node'].getRoleName()} '{parent['name']}'"
        return ""

    def english(self, text):
        """The Latin words of a text that are neither data nor names used in both languages."""
        if not text:
            return []
        words = re.findall(r"[A-Za-z]{3,}", text)
        return [word for word in words if word.lower() not in SAME_IN_BOTH
                and not re.fullmatch(r"[A-Z]{2,}", word)]

    # ---- the way through the window ----
    def close_sheet(self, title, literal=False):
        if self.click("Close", last=True):
            if not self.wait_gone(title if literal else self.t(title), pyatspi.ROLE_DIALOG):
                self.fault(f"the sheet '{self.t(title)}' does not close")

    def subscription_title(self):
        dialogs = [entry for entry in self.nodes()
                   if entry["showing"] and entry["role"] == pyatspi.ROLE_DIALOG]
        return dialogs[-1]["name"] if dialogs else ""

    def update_prompt(self):
        # The update check at start prompts once per run.
        if self.wait_for(self.t("Later"), seconds=10) is None:
            self.fault("the update prompt does not appear", "start")
            return
        self.check("update sheet (prompt at start)")
        self.click("Later")

    def settings_pages(self, narrow):
        if narrow:
            self.click("Settings")
        else:
            self.click("Settings", last=False)
        self.check("settings")
        if narrow:
            self.click("Routing")
            self.check("routing", choice=True)
            self.tab_order("routing")
            self.click("Back")
        self.click("Logs")
        self.check("logs", data_labels=True)
        self.click("Back")
        self.click("Language")
        self.check("language sheet", choice=True)
        self.close_sheet("Language")
        if self.keys:
            self.click("Language")
            if not self.escape_closes("Language") and narrow:
                self.click("Settings")
        version = [entry for entry in self.nodes()
                   if entry["showing"] and entry["role"] == pyatspi.ROLE_PUSH_BUTTON
                   and entry["name"].startswith(self.t("Version %1").split("%1")[0].strip())]
        if not version:
            self.fault("cannot reach the version row", "settings")
        else:
            self.click(version[0]["name"], literal=True)
            self.check("update sheet (from the version row)")
            self.click("Later")

    def account(self, signed_in):
        if not signed_in:
            self.click("Sign in")
            if self.wait_for(self.t("Sign out"), seconds=15) is None:
                self.fault("the sign-in does not reach the account screen", "settings")
                return False
        self.check("account screen")
        self.tab_order("account screen")
        self.click("Sign out")
        self.check("sign-out dialog")
        self.click("Cancel")
        self.click("Buy a key")
        self.check("purchase sheet", choice=True)
        self.close_sheet("Buy a key")
        return True

    def servers_sheets(self, narrow):
        if narrow:
            self.click("Servers")
            self.check("servers")
            self.click("Add server")
            self.check("add-server sheet")
            self.close_sheet("Add server")
        # The stand-in account's subscriptions: the sheet of the first one, its country.
        if self.wait_for(self.t("Subscription actions"), seconds=10) is None:
            self.fault("the account's subscriptions do not show")
            return
        # The narrow list has each account group's country row; the desktop panel has not.
        if narrow and self.click("Country"):
            self.check("location sheet")
            self.close_sheet("Country")
        self.click("Subscription actions")
        if self.wait_for(self.t("Delete subscription")) is None:
            self.fault("the subscription sheet does not open")
            return
        self.check("subscription sheet")
        if self.click("Delete subscription"):
            self.check("delete confirmation")
            self.click("Cancel")
        self.close_sheet(self.subscription_title(), literal=True)

    def run(self):
        if self.find_app() is None:
            desktop = pyatspi.Registry.getDesktop(0)
            names = [desktop.getChildAtIndex(i).name for i in range(desktop.childCount)]
            print(f"{self.label}: the program is not on the accessibility bus (there: {names})",
                  file=sys.stderr)
            return 2
        self.wait_for(self.t("Settings"), seconds=20)
        time.sleep(1)
        if self.empty:
            # No server and no account: the first screen of a new user, both shells.
            self.check("connection, narrow")
            self.click("Add server")
            self.check("add-server sheet, narrow")
            self.close_sheet("Add server")
            self.resize(1280, 800)
            self.check("connection, wide")
            print(f"{self.label}: {self.screens} screens checked, {len(self.faults)} faults")
            return 1 if self.faults else 0
        self.label = f"{self.label}, narrow"
        self.update_prompt()
        self.check("connection")
        self.settings_pages(narrow=True)
        self.click("Sign in")
        signed_in = self.account(signed_in=True) if self.wait_for(
            self.t("Sign out"), seconds=15) else False
        if not signed_in:
            self.fault("the sign-in does not reach the account screen", "settings")
        else:
            self.click("Back")
        self.servers_sheets(narrow=True)
        self.click("Connection")
        self.check("connection (signed in)")

        self.label = self.label.replace("narrow", "wide")
        self.resize(1280, 800)
        self.check("connection")
        self.servers_sheets(narrow=False)
        self.click("Routing")
        self.check("routing", choice=True)
        self.settings_pages(narrow=False)
        self.click("Account")
        if self.wait_for(self.t("Sign out")):
            self.account(signed_in=True)
        else:
            self.fault("cannot reach the account screen from the sidebar")

        print(f"{self.label}: {self.screens} screens checked, {len(self.faults)} faults")
        return 1 if self.faults else 0


def main():
    args = sys.argv[1:]
    label = args[0] if args and not args[0].startswith("--") else "window"
    language = args[args.index("--language") + 1] if "--language" in args else "en"
    walk = Walk(label, language, "--dump" in args)
    walk.empty = "--empty" in args
    walk.keys = "--keys" in args
    status = walk.run()
    if walk.faults:
        print(f"\n{len(walk.faults)} faults:")
        for text in walk.faults:
            print(f"  {text}")
    return status


if __name__ == "__main__":
    sys.exit(main())
