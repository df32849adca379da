"""Start and end of the real program: the start-up failure box (a missing file, a file of random
bytes, a named pipe where the file should be), the designed window, the window manager's close,
the start-up show command, a missing display, and nothing left running after a session."""

import os
import re
import stat
import subprocess
import unittest

import harness
from harness import Session
from test_accessibility import ACCESSIBILITY_ON, NAVIGATOR_NAMES, Reader, find

STARTUP_TEXT = re.compile(
    r"^Exception (\w+) in module quelvar at [0-9A-F]{8}\.\r\n(.+)\r\n$", re.S)


class StartupFailure(unittest.TestCase):
    def assert_fails_with_box(self, session):
        session.start()
        box = session.wait_for_window("Application Error")
        self.assertEqual(session.windows("Quelvar ADO"), [], "the main window must never show")
        self.assertEqual(session.windows(), [box], "the error box is the program's only window")
        self.assertTrue(session.running(), "the program waits for the box to be answered")
        session.key(box, "Return")
        self.assertEqual(session.wait_exit(), 1)

    def test_missing_database_file(self):
        with Session() as s:
            self.assert_fails_with_box(s)

    def test_file_of_random_bytes(self):
        with Session() as s:
            data = os.urandom(8192)
            s.write_database_bytes(data)
            self.assert_fails_with_box(s)
            with open(s.database, "rb") as f:
                self.assertEqual(f.read(), data, "the bad file is left as it was, byte for byte")
            self.assertEqual(os.listdir(os.path.dirname(s.database)),
                             [os.path.basename(s.database)], "no file is made beside it")

    def test_named_pipe_as_database(self):
        # Opening a pipe for reading waits for a writer: a program that tried would hang before
        # any window showed.
        with Session() as s:
            os.makedirs(os.path.dirname(s.database))
            os.mkfifo(s.database)
            self.assert_fails_with_box(s)
            self.assertTrue(stat.S_ISFIFO(os.stat(s.database).st_mode), "the pipe is left as it is")
            self.assertEqual(os.listdir(os.path.dirname(s.database)),
                             [os.path.basename(s.database)], "no file is made beside it")


class MainWindow(unittest.TestCase):
    def test_designed_place_and_size_then_close_without_question(self):
        with Session() as s:
            s.make_sample_database()
            s.start()
            wid = s.wait_for_window("Quelvar ADO")
            geometry = s.wait_for_geometry(wid, (192, 114, 783, 540))
            self.assertEqual(geometry.outer, (192, 114, 783, 540), geometry)
            self.assertNotEqual(geometry.frame_top, 0, "openbox framed the window")
            self.assertIn("Icon (32 x 32)", s.property(wid, "_NET_WM_ICON"),
                          "the 32x32 icon labels the window and the task bar")
            self.assertIn('= "quelvar"', s.property(wid, "_NET_WM_ICON_NAME"),
                          "the application's title names the task-bar button")
            s.screenshot(os.path.join(s.tmp, "main-window.png"))
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)
            self.assertEqual(s.stderr_text(), "")

    def test_show_maximized(self):
        with Session() as s:
            s.make_sample_database()
            s.start(extra_env={"QUELVAR_SHOW": "maximized"})
            wid = s.wait_for_window("Quelvar ADO")
            harness.wait_until(
                lambda: {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"}
                <= s.net_wm_state(wid), harness.WAIT_TIMEOUT, "the window maximised")
            geometry = s.geometry(wid)
            self.assertGreater(geometry.width, 1200, geometry)
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)

    def test_show_minimized_without_taking_the_focus(self):
        with Session() as s:
            s.make_sample_database()
            s.start(extra_env={"QUELVAR_SHOW": "minimized"})
            wid = harness.wait_until(lambda: s.iconic_window("Quelvar ADO"), harness.START_TIMEOUT,
                                     "the window mapped iconic")
            self.assertIn("_NET_WM_STATE_HIDDEN", s.net_wm_state(wid))
            self.assertNotEqual(s.active_window(), wid)
            s.activate(wid)  # restored, it has its designed place and size
            geometry = s.wait_for_geometry(wid, (192, 114, 783, 540))
            self.assertEqual(geometry.outer, (192, 114, 783, 540), geometry)
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)


class WindowOnTheScreen(unittest.TestCase):
    """The designed place and size hold where they fit; else the window is moved (and, larger
    than the screen, reduced) to lie wholly on it, at the toolkit's scale 1 and 2."""

    CASES = [
        # scale, screen, outer frame expected (left, top, width, height) in screen pixels
        (1, (1920, 1200), (192, 114, 783, 540)),
        (1, (800, 600), (17, 60, 783, 540)),
        (2, (1920, 1200), (354, 120, 1566, 1080)),
        (2, (1280, 1024), (0, 0, 1280, 1024)),
    ]

    def test_the_window_lies_on_the_screen(self):
        for scale, screen, expected in self.CASES:
            with self.subTest(scale=scale, screen=screen), Session(screen=screen) as s:
                s.make_sample_database()
                s.start(extra_env={"QT_SCALE_FACTOR": str(scale)})
                wid = s.wait_for_window("Quelvar ADO")

                def placed():
                    left, top, width, height = s.geometry(wid).outer
                    # The toolkit scales the client area; the window manager's frame is not
                    # scaled, so a pixel may be lost halving it.
                    return all(abs(a - b) <= scale for a, b in
                               zip((left, top, width, height), expected))
                try:
                    harness.wait_until(placed, harness.WAIT_TIMEOUT, f"the window at {expected}")
                except harness.HarnessError:
                    self.fail(f"{s.geometry(wid)} instead of {expected}")
                left, top, width, height = s.geometry(wid).outer
                self.assertGreaterEqual(min(left, top), 0)
                self.assertLessEqual(left + width, screen[0])
                self.assertLessEqual(top + height, screen[1])
                s.close_window(wid)
                self.assertEqual(s.wait_exit(), 0)


def inside(rect, room):
    x, y, w, h = rect
    rx, ry, rw, rh = room
    return x >= rx and y >= ry and x + w <= rx + rw and y + h <= ry + rh


class ReducedWindow(unittest.TestCase):
    """At the toolkit's scale 2 on a 1280x1024 screen the window is reduced below its design:
    its client area scrolls, the controls keep their designed places and sizes in it, and each
    control the keyboard reaches is scrolled into sight (read where a screen reader reads it,
    in the toolkit's device-independent pixels)."""

    def test_every_control_is_reached_in_sight(self):
        with Session(screen=(1280, 1024)) as s:
            s.make_sample_database()
            bus = s.start_on_session_bus(dict(ACCESSIBILITY_ON, QT_SCALE_FACTOR="2"))
            wid = s.wait_for_window("Quelvar ADO")
            reader = Reader(s, bus)
            self.addCleanup(reader.close)

            def room(tree):
                """The window's client area less its scroll bars shown."""
                x, y, w, h = find(tree, "filler", "Quelvar ADO")[0]["extents"]
                for bar in find(tree, "scroll bar"):
                    if "showing" not in bar["states"]:
                        continue
                    bx, by, bw, bh = bar["extents"]
                    if bh > bw:
                        w = bx - x
                    else:
                        h = by - y
                return (x, y, w, h)

            def focused_in_sight(role, name):
                def check(tree):
                    node = [n for n in find(tree, role, name) if "focused" in n["states"]]
                    return bool(node) and inside(node[0]["extents"], room(tree))
                return check

            def sair(tree):
                return find(tree, "push button", "Sair")[0]

            tree = reader.wait_for_tree(
                lambda t: find(t, "push button", "Sair") and any(
                    "showing" in b["states"] for b in find(t, "scroll bar")),
                "the exit button, and a scroll bar shown")
            # As designed the exit button lies beyond the window's right edge.
            self.assertFalse(inside(sair(tree)["extents"], room(tree)), sair(tree))
            self.assertEqual(sair(tree)["extents"][2:], [94, 20], "its designed size")

            s.key(wid, "ctrl+Tab")  # the navigator
            reader.wait_for_tree(lambda t: any(
                "focused" in b["states"] and inside(b["extents"], room(t))
                for b in find(t, "push button") if b["name"] in NAVIGATOR_NAMES),
                "a navigator button focused, in sight")
            s.key(wid, "Tab")  # the exit button
            tree = reader.wait_for_tree(focused_in_sight("push button", "Sair"),
                                        "the exit button focused, in sight")
            self.assertEqual(sair(tree)["extents"][2:], [94, 20], "its designed size")
            self.assertTrue(inside(find(tree, "tool bar", "Record navigator")[0]["extents"],
                                   room(tree)), "the navigator beside it in sight too")
            s.key(wid, "shift+Tab", "shift+Tab")  # back into the grid
            reader.wait_for_tree(
                lambda t: any("focused" in c["states"] and inside(c["extents"], room(t))
                              for c in find(t, "table cell")),
                "the grid's current cell focused, in sight")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)


class NoDisplay(unittest.TestCase):
    def run_without_display(self, env):
        result = subprocess.run([harness.PROGRAM], env=env, capture_output=True, timeout=60)
        self.assertEqual(result.returncode, 1, result.stderr)
        text = result.stderr.decode()
        match = STARTUP_TEXT.match(text)
        self.assertIsNotNone(match, repr(text))
        self.assertEqual(match.group(1), "EDisplayError")
        self.assertIn("display", match.group(2))
        # and what to do about it
        self.assertIn("graphical desktop session", match.group(2))
        self.assertIn('"xvfb-run -a"', match.group(2))

    def test_display_not_set(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["QT_QPA_PLATFORM"] = "xcb"
        self.run_without_display(env)

    def test_display_that_does_not_answer(self):
        # A display number far above those servers pick for themselves, with no server on it.
        number = next(n for n in range(64000, 65000)
                      if not os.path.exists(f"/tmp/.X11-unix/X{n}")
                      and not os.path.exists(f"/tmp/.X{n}-lock"))
        env = dict(os.environ, DISPLAY=f":{number}", QT_QPA_PLATFORM="xcb")
        env.pop("WAYLAND_DISPLAY", None)
        self.run_without_display(env)

class NothingLeftBehind(unittest.TestCase):
    def test_no_process_of_the_session_survives_it(self):
        # Outside a desktop session the toolkit would start a session bus of its own (through
        # dbus-launch), which outlives the program for as long as the display does; the session
        # gives the program a bus of its own, and has ended everything it started by the time it
        # closes.
        with Session() as s:
            s.make_sample_database()
            s.start()
            wid = s.wait_for_window("Quelvar ADO")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)
            self.assertEqual([c for _, c in harness.processes_of(s) if "dbus-launch" in c], [])
        self.assertEqual(harness.processes_of(s), [])


if __name__ == "__main__":
    unittest.main()
