"""Drives the main window's controls as a person would, on top of a harness Session: clicks at
the navigator's buttons where the form placed them, text typed into the focused control, and
pixels of the screen.

Positions are in the window's client area, as the form was designed: the navigator at 152,480
with nine buttons of 40x18, the grid at 72,176 with a title row and an indicator column.
"""

import subprocess

import harness

NAVIGATOR_LEFT, NAVIGATOR_TOP = 152, 480
NAVIGATOR_BUTTON_WIDTH, NAVIGATOR_BUTTON_HEIGHT = 40, 18
NAVIGATOR_BUTTONS = ("first", "prior", "next", "last", "insert", "delete", "edit", "post",
                     "cancel")

GRID_LEFT, GRID_TOP, GRID_WIDTH, GRID_HEIGHT = 72, 176, 633, 289
SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 1024

# The sample database's rows, as a query of the file in key order returns them.
ALL_ROWS = 'SELECT "ShipperID", "CompanyName", "Phone" FROM "Shippers" ORDER BY 1'
SAMPLE_ROWS = [
    (1, "Transportes Ipê Amarelo", "(11) 3456-7821"),
    (2, "Rápido Serra Azul", "(31) 2987-4410"),
    (3, "Cargas Vento Sul", "(51) 3321-0958"),
    (4, "Expresso Maré Alta", "(71) 3012-6674"),
    (5, "Logística Cerrado Vivo", "(61) 3544-2390"),
    (6, "Entregas Beija-Flor", "(21) 2678-1135"),
]

# The colour of the lines the grid draws between its rows.
GRID_LINE = (0xC7, 0xC7, 0xC7)


def wait_for_rows(session, expected, what):
    """Waits until the file holds exactly the expected rows."""
    harness.wait_until(lambda: session.query(ALL_ROWS) == expected, harness.WAIT_TIMEOUT, what)


def click_navigator(session, wid, button):
    """Clicks the centre of the navigator's button of that name ("next", "post", ...)."""
    index = NAVIGATOR_BUTTONS.index(button)
    click(session, wid, NAVIGATOR_LEFT + index * NAVIGATOR_BUTTON_WIDTH + NAVIGATOR_BUTTON_WIDTH // 2,
          NAVIGATOR_TOP + NAVIGATOR_BUTTON_HEIGHT // 2)


def click(session, wid, x, y):
    """Clicks at a point of the window's client area."""
    session.click(wid, x, y)


def type_text(session, wid, text):
    """Types text into the focused control of the window, made active first."""
    session.activate(wid)
    session.type_text(text)


class Screen:
    """One grab of the whole screen, as RGB bytes."""

    def __init__(self, session):
        self.data = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                                   env=session.env, capture_output=True, check=True,
                                   timeout=60).stdout
        if len(self.data) != SCREEN_WIDTH * SCREEN_HEIGHT * 3:
            raise harness.HarnessError(f"screen grab of {len(self.data)} bytes")

    def pixel(self, x, y):
        i = (y * SCREEN_WIDTH + x) * 3
        return tuple(self.data[i:i + 3])

    def region(self, x, y, width, height):
        rows = []
        for row in range(y, y + height):
            i = (row * SCREEN_WIDTH + x) * 3
            rows.append(self.data[i:i + width * 3])
        return b"".join(rows)


def settled_screen(session):
    """A grab of the screen once two grabs in a row agree, else None (for wait_until)."""
    first = Screen(session)
    second = Screen(session)
    return second if first.data == second.data else None


class GridLayout:
    """Where the grid's rows lie, found from the lines the grid draws between them: a column's
    x range and the y range of each visible data row, in screen pixels."""

    def __init__(self, session, wid, screen):
        g = session.geometry(wid)
        self.left, self.top = g.x + GRID_LEFT, g.y + GRID_TOP
        # Scan down a column a little right of the indicator, where lines cross the whole row.
        x = self.left + 30
        lines = [y for y in range(self.top, self.top + GRID_HEIGHT)
                 if screen.pixel(x, y) == GRID_LINE]
        if len(lines) < 2:
            raise harness.HarnessError(f"no row lines found in the grid at x={x}: {lines}")
        self.row_lines = lines
        self.pitch = lines[1] - lines[0]

    def row_band(self, index):
        """(top, height) of data row index: the pixels between its line above and below."""
        bottom_line = self.row_lines[0] + index * self.pitch
        return bottom_line - self.pitch + 1, self.pitch - 1

    def cell(self, screen, index, x_from, x_to):
        """The pixels of data row index between two x offsets from the grid's left edge."""
        top, height = self.row_band(index)
        return screen.region(self.left + x_from, top, x_to - x_from, height)


def grid_pixels(session, wid):
    """The pixels of the grid once two grabs in a row agree, so a repaint under way is over."""
    g = session.geometry(wid)

    def grab():
        return Screen(session).region(g.x + GRID_LEFT, g.y + GRID_TOP, GRID_WIDTH, GRID_HEIGHT)
    last = [grab()]

    def settled():
        now = grab()
        same, last[0] = now == last[0], now
        return now if same else None
    return harness.wait_until(settled, harness.WAIT_TIMEOUT, "the grid painted")


def wait_for_grid_change(session, wid, before, what):
    """Waits until the grid looks different from before (what was typed shows)."""
    harness.wait_until(lambda: grid_pixels(session, wid) != before, harness.WAIT_TIMEOUT, what)


def open_sample_window(session):
    """Starts the program on a fresh sample database; returns the main window once it stands at
    its designed place and size."""
    session.make_sample_database()
    session.start()
    wid = session.wait_for_window("Quelvar ADO")
    session.wait_for_geometry(wid, (192, 114, 783, 540))
    return wid


def shows_error_icon(session, box):
    """Whether the box shows the error icon: a patch of strong red, which no other box of the
    program (question, warning) and no control of the main window has."""
    g = session.geometry(box)
    pixels = Screen(session).region(g.x, g.y, g.width, g.height)
    red = sum(1 for i in range(0, len(pixels), 3)
              if pixels[i] > 180 and pixels[i + 1] < 60 and pixels[i + 2] < 60)
    return red > 100
