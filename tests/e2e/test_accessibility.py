"""What a screen reader gets of the main window over AT-SPI: the grid as a table named after its
table, each row header saying the row's state, a NULL cell said as "no value", the current cell
focused whenever the grid has the focus and described by its column, its row's place and state,
the cell editor as editable text with what is being typed, a change of the row's state and what
a navigator press did said as notifications, and the navigator as a tool bar whose buttons take
the focus, as a person sees it, from the keyboard; and no warning of the toolkit about its tree.

The program runs under dbus-run-session with accessibility on; a reader (atspi_reader.py, run by
a Python that has pyatspi) joins its session bus and reads the tree or listens for focus changes.
"""

import json
import os
import sqlite3
import subprocess
import sys
import threading
import unittest

import harness
from harness import Session
from window_driver import SAMPLE_ROWS

READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_reader.py")
ACCESSIBILITY_ON = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1"}
NAVIGATOR_NAMES = ["First record", "Prior record", "Next record", "Last record", "Insert record",
                   "Delete record", "Edit record", "Post edit", "Cancel edit"]


def reader_python():
    """An interpreter that can import pyatspi: this one, or the system's, for which
    scripts/install-deps installs python3-pyatspi."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if candidate and os.path.exists(candidate) and subprocess.run(
                [candidate, "-c", "import pyatspi"], capture_output=True).returncode == 0:
            return candidate
    raise AssertionError("no Python that has pyatspi: run scripts/install-deps")


def find(node, role, name=None):
    """The nodes below node (itself included) of that role, and name when given, in tree order."""
    found = []
    if node["role"] == role and (name is None or node["name"] == name):
        found.append(node)
    for child in node["children"]:
        found.extend(find(child, role, name))
    return found


def table_rows(table):
    """[(row header's name, [cell names])] of a table node, top to bottom."""
    rows = []
    for child in table["children"]:
        if child["role"] == "table row header":
            rows.append((child["name"], []))
        elif child["role"] == "table cell" and rows:
            rows[-1][1].append(child["name"])
    return rows


class Reader:
    """The program's accessibility as a client on its session bus sees it."""

    def __init__(self, session, bus):
        self.python = reader_python()
        self.env = dict(session.env, DBUS_SESSION_BUS_ADDRESS=bus)
        self.watcher = None
        self.collector = None
        self.events = []

    def tree(self):
        out = subprocess.run([self.python, READER, "tree", "quelvar"], env=self.env,
                             capture_output=True, text=True, timeout=60)
        if out.returncode != 0:
            raise harness.HarnessError(f"the reader failed: {out.stderr}")
        return json.loads(out.stdout)

    def wait_for_tree(self, condition, what):
        """The tree, once condition(tree) holds."""
        def ready():
            tree = self.tree()
            return tree if tree is not None and condition(tree) else None
        return harness.wait_until(ready, harness.WAIT_TIMEOUT, what)

    def grid(self, tree):
        tables = find(tree, "table", "Shippers")
        return tables[0] if tables else None

    def start_watching(self):
        self.watcher = subprocess.Popen([self.python, READER, "watch"], env=self.env,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.collector = threading.Thread(target=self._collect, daemon=True)
        self.collector.start()
        harness.wait_until(lambda: "ready" in self.events, harness.START_TIMEOUT,
                           "the reader listening")

    def _collect(self):
        for line in self.watcher.stdout:
            self.events.append(json.loads(line))

    def wait_for_event(self, condition, what, since=0):
        """The first event from index since on for which condition holds."""
        def seen():
            for event in self.events[since:]:
                if event != "ready" and condition(event):
                    return event
            return None
        try:
            return harness.wait_until(seen, harness.WAIT_TIMEOUT, what)
        except harness.HarnessError as error:
            heard = [{k: e[k] for k in ("event", "role", "name", "description")}
                     for e in self.events[since:] if e != "ready"]
            raise harness.HarnessError(f"{error}; heard instead: {heard}") from None

    def close(self):
        if self.watcher is not None:
            self.watcher.stdin.close()
            try:
                self.watcher.wait(10)
            except subprocess.TimeoutExpired:
                self.watcher.kill()
                self.watcher.wait()
            self.collector.join(10)
            self.watcher.stdout.close()


def focused_cell(name, description):
    """An event condition: the grid's cell of that name focused, with that description."""
    return lambda e: (e["event"].startswith("object:state-changed:focused")
                      and e["role"] == "table cell" and e["name"] == name
                      and e["description"] == description
                      and ["table", "Shippers"] in e["ancestors"])


def said(text):
    """An event condition: a notification saying text shown."""
    return lambda e: (e["event"].startswith("object:state-changed:showing")
                      and e["role"] == "notification" and e["name"] == text)


class ScreenReader(unittest.TestCase):
    def open(self, session):
        session.make_sample_database()
        with sqlite3.connect(session.database) as db:
            db.execute('UPDATE "Shippers" SET "Phone" = NULL WHERE "ShipperID" = 3')
            db.execute('UPDATE "Shippers" SET "Phone" = \'\' WHERE "ShipperID" = 4')
        bus = session.start_on_session_bus(ACCESSIBILITY_ON)
        wid = session.wait_for_window("Quelvar ADO")
        reader = Reader(session, bus)
        self.addCleanup(reader.close)
        return wid, reader

    def test_the_window_reads_with_names_states_and_values(self):
        with Session() as s:
            wid, reader = self.open(s)
            tree = reader.wait_for_tree(lambda t: reader.grid(t) is not None,
                                        "a table named Shippers")
            window = find(tree, "filler", "Quelvar ADO")[0]
            self.assertEqual([(c["role"], c["name"]) for c in window["children"]
                              if c["role"] != "notification" and (
                                  # the client area's scroll bars and their corner, hidden
                                  # while the window holds its design
                                  c["role"] not in ("scroll bar", "filler")
                                  or "showing" in c["states"])],
                             [("table", "Shippers"), ("tool bar", "Record navigator"),
                              ("push button", "Sair")])

            grid = reader.grid(tree)
            self.assertEqual([c["name"] for c in find(grid, "table column header")],
                             ["ShipperID", "CompanyName", "Phone"])
            rows = table_rows(grid)
            self.assertEqual([header for header, _ in rows],
                             ["Current row", "", "", "", "", ""])
            self.assertEqual(rows[0][1], [str(v) for v in SAMPLE_ROWS[0]])
            self.assertEqual(rows[2][1], ["3", "Cargas Vento Sul", "no value"], "NULL is said")
            self.assertEqual(rows[3][1], ["4", "Expresso Maré Alta", ""], "an empty text is not")

            toolbar = find(tree, "tool bar", "Record navigator")[0]
            shown = [b for b in toolbar["children"] if "showing" in b["states"]]
            self.assertEqual([(b["role"], b["name"]) for b in shown],
                             [("push button", name) for name in NAVIGATOR_NAMES])
            self.assertEqual(["enabled" in b["states"] for b in shown],
                             [False, False, True, True, True, True, True, False, False])
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)

    def test_the_focus_and_what_is_said_follow_the_keys(self):
        with Session() as s:
            wid, reader = self.open(s)
            reader.wait_for_tree(lambda t: reader.grid(t) is not None, "the grid")
            reader.start_watching()

            # The reader may start hearing the program a moment after it listens: Right and
            # Left again until a move to the name cell is heard.
            def heard_name_cell():
                since = len(reader.events)
                s.key(wid, "Right")
                try:
                    return reader.wait_for_event(
                        lambda e: e["role"] == "table cell" and e["name"] == SAMPLE_ROWS[0][1]
                        and ["table", "Shippers"] in e["ancestors"], "the name cell", since)
                except harness.HarnessError:
                    s.key(wid, "Left")
                    return None
            harness.wait_until(heard_name_cell, harness.START_TIMEOUT, "the name cell heard")

            # A move focuses the cell reached, described by its column, place and state.
            since = len(reader.events)
            s.key(wid, "Down")
            reader.wait_for_event(focused_cell(SAMPLE_ROWS[1][1],
                                               "CompanyName, row 2 of 6, Current row"),
                                  "the cell below focused, with its place", since)

            # Typing opens the editor: editable text named after its column, what was typed;
            # that the row is now edited is said.
            since = len(reader.events)
            s.key(wid, "A", "b")
            reader.wait_for_event(said("Editing"), "Editing said", since)
            reader.wait_for_event(
                lambda e: e["role"] == "text" and e["name"] == "CompanyName"
                and "editable" in e["states"] and e["text"] == "Ab"
                and ["table", "Shippers"] in e["ancestors"], "the editor with Ab", since)
            # Enter ends the edit: the cell has the focus again, and says its row is edited.
            since = len(reader.events)
            s.key(wid, "Return")
            reader.wait_for_event(focused_cell("Ab", "CompanyName, row 2 of 6, Editing"),
                                  "the edited cell focused", since)
            # Escape cancels: said as the navigator's Cancel says it.
            since = len(reader.events)
            s.key(wid, "Escape")
            reader.wait_for_event(said("Cancelled, row 2 of 6"), "the cancel said", since)

            # Back into the grid from the navigator, the current cell has the focus again.
            since = len(reader.events)
            s.key(wid, "ctrl+Tab")
            s.key(wid, "ctrl+shift+Tab")
            reader.wait_for_event(focused_cell(SAMPLE_ROWS[1][1],
                                               "CompanyName, row 2 of 6, Current row"),
                                  "the current cell focused on coming back", since)

            # Ctrl+Tab reaches the navigator: its marked button has the focus; Right moves it.
            def focused_button(name):
                return lambda e: (e["role"] == "push button" and e["name"] == name
                                  and "focused" in e["states"]
                                  and e["ancestors"][0] == ["tool bar", "Record navigator"])
            since = len(reader.events)
            s.key(wid, "ctrl+Tab")
            reader.wait_for_event(focused_button("Next record"), "Next record focused", since)
            since = len(reader.events)
            s.key(wid, "Right")
            reader.wait_for_event(focused_button("Last record"), "Last record focused", since)

            # Enter presses it: the last row is current, which is said, and the mark goes on to
            # Insert.
            since = len(reader.events)
            s.key(wid, "Return")
            reader.wait_for_event(said("row 6 of 6"), "the row reached said", since)
            reader.wait_for_event(focused_button("Insert record"), "Insert record focused", since)
            # Delete asks first; OK deletes, which is said.
            since = len(reader.events)
            s.key(wid, "Right", "Return")
            box = s.wait_for_window("Confirm")
            s.key(box, "Return")
            s.wait_for_no_window("Confirm")
            reader.wait_for_event(said("Deleted, row 5 of 5"), "the delete said", since)

            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)
            self.assertNotIn("Fix my children", s.stderr_text(), "the tree answered consistently")


if __name__ == "__main__":
    unittest.main()
