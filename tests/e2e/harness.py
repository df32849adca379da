"""Runs the real program in an X display of its own and drives it like a person would.

Each Session starts Xvfb on a free display (chosen by the server through -displayfd) at 96 dots
per inch (1280x1024 pixels unless it is given another size), a session bus of its own (dbus-daemon) and the openbox window manager on it, and gives
the program a temporary folder of its own as drive C: (QUELVAR_DRIVE_C) holding a fresh copy of
the sample database. Everything it starts is ended and its folder removed when the session
closes, whatever happened.

Waiting is always on a condition with a bound (a window appearing, a process ending), never a
fixed sleep, so the tests hold on a slow or loaded machine.

    with Session() as s:
        s.start()
        wid = s.wait_for_window("Quelvar ADO")
        s.close_window(wid)
        assert s.wait_exit() == 0
"""

import os
import select
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import time

SOURCE_DIR = os.environ.get(
    "QUELVAR_SOURCE_DIR", os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..")))
BUILD_DIR = os.environ.get("QUELVAR_BUILD_DIR", os.path.join(SOURCE_DIR, "build"))
PROGRAM = os.environ.get("QUELVAR_BIN", os.path.join(BUILD_DIR, "bin", "quelvar"))

# Where the program looks for its database below drive C:.
DATABASE_PATH = ("Arquivos de programas", "Microsoft Visual Studio", "VB98", "NWIND.MDB")

# Bounds for waits, in seconds: generous, since a loaded two-core machine can be slow.
START_TIMEOUT = 60
WAIT_TIMEOUT = 30
# How long a close is given to be answered (the window gone, a question shown) before its key is
# taken for lost.
CLOSE_ANSWER_TIMEOUT = 10


def generated_shippers_bytes(rows, wal=False):
    """The bytes of a database file whose Shippers table has `rows` generated rows ("Carrier <i>",
    "(11) <i>"), in WAL mode or, by default, rollback-journal mode."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "generated.db")
        db = sqlite3.connect(path)
        db.executescript(("PRAGMA journal_mode = WAL;" if wal else "") + f"""
            CREATE TABLE "Shippers" (
                "ShipperID"   INTEGER PRIMARY KEY AUTOINCREMENT,
                "CompanyName" VARCHAR(40) NOT NULL,
                "Phone"       VARCHAR(24));
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {rows})
            INSERT INTO "Shippers" ("CompanyName", "Phone")
                SELECT 'Carrier ' || i, '(11) ' || i FROM n;""")
        db.close()
        with open(path, "rb") as f:
            return f.read()


class HarnessError(AssertionError):
    """A condition a test waited for did not come within its bound."""


def wait_until(condition, timeout, what, interval=0.05):
    """Polls condition() until it returns a true value, which is returned; raises HarnessError
    naming what was awaited when timeout seconds pass first."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise HarnessError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)
        interval = min(interval * 1.5, 0.5)


class Geometry:
    """A window's client area and frame, in root-window pixels."""

    def __init__(self, x, y, width, height, frame):
        self.x, self.y, self.width, self.height = x, y, width, height
        self.frame_left, self.frame_right, self.frame_top, self.frame_bottom = frame

    @property
    def outer(self):
        """(left, top, width, height) of the window with its frame."""
        return (self.x - self.frame_left, self.y - self.frame_top,
                self.width + self.frame_left + self.frame_right,
                self.height + self.frame_top + self.frame_bottom)

    def __repr__(self):
        return f"Geometry(client={self.x},{self.y} {self.width}x{self.height}, outer={self.outer})"


class Session:
    def __init__(self, screen=(1280, 1024)):
        self.screen = screen  # the display's size in pixels
        self.tmp = tempfile.mkdtemp(prefix="quelvar-e2e-")
        self.drive_c = os.path.join(self.tmp, "drive_c")
        self.display = None
        self._xvfb = None
        self._wm = None
        self._bus = None
        self.program = None
        self._stdout = None
        self._stderr = None
        self._group = None  # the program's own process group, when it has one
        self.env = None
        self._held = {}  # character -> the key the display's map holds it on
        self._spare_keys = None

    # --- set-up and teardown -------------------------------------------------------------

    def __enter__(self):
        try:
            self._start_display()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def _start_display(self):
        read_end, write_end = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             f"{self.screen[0]}x{self.screen[1]}x24",
             "-nolisten", "tcp", "-dpi", "96", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + START_TIMEOUT
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([pipe], [], [], left)[0]:
                    raise HarnessError("Xvfb did not report its display in time")
                chunk = pipe.read(1)
                if not chunk:
                    raise HarnessError("Xvfb ended before reporting its display")
                number += chunk
        self.display = ":" + number.decode().strip()
        home = os.path.join(self.tmp, "home")
        os.makedirs(home)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_RUNTIME_DIR": self._runtime_dir(),
            "DISPLAY": self.display,
            "LANG": "C.UTF-8",
            "QT_QPA_PLATFORM": "xcb",
            "QUELVAR_DRIVE_C": self.drive_c,
        }
        self._start_bus()
        self._wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(self._wm_ready, START_TIMEOUT, "openbox to manage the display")

    def _start_bus(self):
        """A session bus of the session's own, as a desktop session has: without one the toolkit
        would have dbus-launch start one that outlives the program."""
        read_end, write_end = os.pipe()
        self._bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile",
             f"--print-address={write_end}"],
            pass_fds=(write_end,), env=self.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        address = b""
        deadline = time.monotonic() + START_TIMEOUT
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not address.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([pipe], [], [], left)[0]:
                    raise HarnessError("dbus-daemon did not report its address in time")
                chunk = pipe.read(64)
                if not chunk:
                    raise HarnessError("dbus-daemon ended before reporting its address")
                address += chunk
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address.decode().strip()

    def _runtime_dir(self):
        path = os.path.join(self.tmp, "runtime")
        os.makedirs(path, mode=0o700)
        return path

    def _wm_ready(self):
        if self._wm.poll() is not None:
            raise HarnessError("openbox ended at start")
        out = self.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False)
        return "window id" in out

    def close(self):
        for proc in (self.program, self._wm, self._bus, self._xvfb):
            if proc is not None and proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
            if proc is self.program and self._group is not None:
                try:
                    os.killpg(self._group, signal.SIGTERM)
                except ProcessLookupError:
                    pass  # the whole group has ended
        for stream in (self._stdout, self._stderr):
            if stream is not None:
                stream.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # --- the database ----------------------------------------------------------------------

    @property
    def database(self):
        return os.path.join(self.drive_c, *DATABASE_PATH)

    def make_sample_database(self):
        """A fresh copy of the sample database where the program looks for it."""
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "quelvar-sample-db"), self.database],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return self.database

    def write_database_bytes(self, data):
        """Puts a file with these bytes where the program looks for its database."""
        os.makedirs(os.path.dirname(self.database), exist_ok=True)
        with open(self.database, "wb") as f:
            f.write(data)

    def query(self, sql, params=()):
        """Rows of a query on the database file, read by a connection of the test's own, closed
        at once: a connection left open would change what the program's closing does to the
        file (the last one to close a file in WAL mode removes its log)."""
        db = sqlite3.connect(f"file:{self.database}?mode=ro", uri=True)
        try:
            return db.execute(sql, params).fetchall()
        finally:
            db.close()

    # --- the program -----------------------------------------------------------------------

    def start(self, program=PROGRAM, extra_env=None, unset=()):
        return self._launch([program], extra_env, unset)

    def start_on_session_bus(self, extra_env=None):
        """Starts the program under dbus-run-session, on a D-Bus session bus of its own (which
        accessibility needs); returns the bus's address, for clients that are to join it."""
        address_file = os.path.join(self.tmp, "session-bus")
        script = 'printf "%s" "$DBUS_SESSION_BUS_ADDRESS" > "$1.part" && mv "$1.part" "$1" && ' \
                 'exec "$0"'
        # In a process group of its own: what the bus starts for accessibility (the bus
        # launcher, its own bus, the registry) is ended with it, whatever happened.
        self._launch(["dbus-run-session", "--", "sh", "-c", script, PROGRAM, address_file],
                     extra_env, own_group=True)

        def address():
            if not self.running():
                raise HarnessError(f"the program ended ({self.program.returncode}) before its "
                                   f"session bus was known: {self.stderr_text()}")
            if os.path.exists(address_file):
                with open(address_file) as f:
                    return f.read()
            return None
        return wait_until(address, START_TIMEOUT, "the program's session bus")

    def _launch(self, argv, extra_env=None, unset=(), own_group=False):
        env = dict(self.env)
        env.update(extra_env or {})
        for name in unset:
            env.pop(name, None)
        self._stdout = open(os.path.join(self.tmp, "stdout"), "wb")
        self._stderr = open(os.path.join(self.tmp, "stderr"), "wb")
        self.program = subprocess.Popen(argv, env=env, cwd=self.tmp, stdout=self._stdout,
                                        stderr=self._stderr, start_new_session=own_group)
        self._group = self.program.pid if own_group else None
        return self.program

    def running(self):
        return self.program is not None and self.program.poll() is None

    def wait_exit(self, timeout=WAIT_TIMEOUT):
        """The program's exit status, once it has ended."""
        try:
            return self.program.wait(timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"the program did not end within {timeout} s") from None

    def stderr_text(self):
        self._stderr.flush()
        with open(os.path.join(self.tmp, "stderr"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    # --- windows ---------------------------------------------------------------------------

    def x(self, args, check=True):
        """Runs an X client on the session's display; its standard output."""
        result = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise HarnessError(f"{' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def windows(self, title=None):
        """Ids of the visible top-level windows, optionally only those titled exactly so."""
        pattern = "^" + _regex_escape(title) + "$" if title is not None else "."
        out = self.x(["xdotool", "search", "--onlyvisible", "--name", pattern], check=False)
        return [int(line) for line in out.split()]

    def wait_for_window(self, title, timeout=START_TIMEOUT):
        """The id of the visible window of that exact title, once it is mapped with its frame."""
        def found():
            if self.program is not None and self.program.poll() is not None:
                raise HarnessError(f"the program ended ({self.program.returncode}) before a "
                                   f"window titled {title!r} appeared: {self.stderr_text()}")
            ids = self.windows(title)
            return ids[0] if ids and self.frame_extents(ids[0]) is not None else None
        return wait_until(found, timeout, f"a window titled {title!r}")

    def wait_for_no_window(self, title, timeout=WAIT_TIMEOUT):
        wait_until(lambda: not self.windows(title), timeout, f"no window titled {title!r}")

    def title(self, wid):
        return self.x(["xdotool", "getwindowname", str(wid)]).rstrip("\n")

    def frame_extents(self, wid):
        """(left, right, top, bottom) of the frame openbox drew, or None before it did."""
        out = self.x(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"], check=False)
        if "=" not in out:
            return None
        return tuple(int(v) for v in out.split("=", 1)[1].split(","))

    def geometry(self, wid):
        info = {}
        for line in self.x(["xwininfo", "-id", str(wid)]).splitlines():
            key, _, value = line.strip().partition(":")
            info[key] = value.strip()
        frame = self.frame_extents(wid) or (0, 0, 0, 0)
        return Geometry(int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
                        int(info["Width"]), int(info["Height"]), frame)

    def wait_for_geometry(self, wid, outer, timeout=WAIT_TIMEOUT):
        """Waits until the window's outer geometry is outer; returns the last Geometry seen
        (so a failing test can show it) either way."""
        last = [None]

        def settled():
            last[0] = self.geometry(wid)
            return last[0].outer == tuple(outer)
        try:
            wait_until(settled, timeout, f"outer geometry {outer}")
        except HarnessError:
            pass
        return last[0]

    def screen_size(self):
        """(width, height) of the display's screen."""
        width, height = self.x(["xdotool", "getdisplaygeometry"]).split()
        return int(width), int(height)

    def net_wm_state(self, wid):
        out = self.x(["xprop", "-id", str(wid), "_NET_WM_STATE"], check=False)
        return set(v.strip() for v in out.split("=", 1)[1].split(",")) if "=" in out else set()

    def iconic_window(self, title):
        """The id of a window of that exact title that was mapped minimised, or None."""
        out = self.x(["xdotool", "search", "--name", "^" + _regex_escape(title) + "$"],
                     check=False)
        for wid in (int(w) for w in out.split()):
            if "window state: Iconic" in self.property(wid, "WM_STATE"):
                return wid
        return None

    def property(self, wid, name):
        return self.x(["xprop", "-id", str(wid), name], check=False)

    def activate(self, wid):
        self.x(["xdotool", "windowactivate", "--sync", str(wid)])
        wait_until(lambda: self.active_window() == wid, WAIT_TIMEOUT, f"window {wid} active")

    def active_window(self):
        out = self.x(["xdotool", "getactivewindow"], check=False).strip()
        return int(out) if out.isdigit() else None

    def hold_keys_for(self, text):
        """Gives every character of text outside ASCII a key of its own in the display's key
        map, kept for the rest of the session, so that typing it needs no change of the map.
        (xdotool maps a spare key for such a character and takes it back at once, often before
        the program has read the key, which then types nothing.) The program hears of the
        change before any key typed after it."""
        wanted = [ch for ch in dict.fromkeys(text) if ord(ch) > 0x7E and ch not in self._held]
        if not wanted:
            return
        if not self._spare_keys:
            table = self.x(["xmodmap", "-pke"])
            self._spare_keys = [int(line.split()[1]) for line in table.splitlines()
                                if line.startswith("keycode") and not line.partition("=")[2].strip()]
        if len(wanted) > len(self._spare_keys):
            raise HarnessError(f"no spare key left for {wanted[len(self._spare_keys):]!r}")
        expressions = []
        for ch in wanted:
            code = self._spare_keys.pop()
            expressions += ["-e", f"keycode {code} = U{ord(ch):04X}"]
            self._held[ch] = code
        self.x(["xmodmap", *expressions])

    def type_text(self, text):
        """Types text into the focused control, each character from a key the map holds."""
        self.hold_keys_for(text)
        self.x(["xdotool", "type", "--clearmodifiers", "--delay", "15", text])

    def key(self, wid, *keys):
        """Types keys (xdotool names: "alt+s", "Return") into the window, made active first."""
        self.activate(wid)
        self.x(["xdotool", "key", "--clearmodifiers", *keys])

    def click(self, wid, x, y, button=1):
        """Clicks at a point of the window's client area. "mousemove --sync" waits for the
        pointer to move, which it never does when it is already there (a second click on the
        same button), so the move is left out then."""
        g = self.geometry(wid)
        target = (g.x + x, g.y + y)
        location = self.x(["xdotool", "getmouselocation", "--shell"])
        here = dict(line.split("=", 1) for line in location.split() if "=" in line)
        if (int(here["X"]), int(here["Y"])) != target:
            self.x(["xdotool", "mousemove", "--sync", str(target[0]), str(target[1])])
        self.x(["xdotool", "click", str(button)])

    def close_window(self, wid):
        """Closes the window through the window manager, as its close box does: openbox's
        Alt+F4 binding runs its Close action, which sends WM_DELETE_WINDOW. On a loaded machine
        the key is now and then lost before openbox sees it: when nothing answers it (the window
        is still there, no other window came and the program runs on), it is pressed once more,
        as a person would."""
        before = set(self.windows())
        self.key(wid, "alt+F4")

        def answered():
            now = set(self.windows())
            return wid not in now or bool(now - before) or not self.running()
        try:
            wait_until(answered, CLOSE_ANSWER_TIMEOUT, "the close answered")
        except HarnessError:
            if answered():
                return
            self.key(wid, "alt+F4")

    def screenshot(self, path):
        """Saves the whole screen as a PNG."""
        self.x(["import", "-window", "root", path])
        return path


def processes_of(session):
    """(pid, command line) of the processes still running that were started from the session's
    environment: its program and whatever that started in turn, however far they were
    reparented since. Each carries the session's own drive C: folder in its environment."""
    marker = f"QUELVAR_DRIVE_C={session.drive_c}".encode() + b"\0"
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if marker not in f.read() + b"\0":
                    continue
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:  # ended meanwhile, or not ours to read
            continue
        found.append((int(entry), command))
    return found


def _regex_escape(text):
    out = []
    for ch in text:
        out.append("\\" + ch if ch in r".^$*+?()[]{}|\\" else ch)
    return "".join(out)
