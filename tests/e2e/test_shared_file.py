"""Other programs on the same file in WAL mode, through the real window: a second copy of the
program that changes a row and exits, then a third, and a script that changes a row and closes the
file, never have their changes overwritten by the first copy, which is refused with a conflict box
each time; and another program's write while a
million rows are read in the background is not among the rows shown, and the reading ends with no
error. The other programs are processes of their own (further copies of the program, and this
test's own connections, which are another process than the program's)."""

import os
import sqlite3
import subprocess
import unittest

import harness
from harness import PROGRAM, Session
from window_driver import ALL_ROWS, click_navigator, type_text, wait_for_rows


def table_bytes(rows):
    """A database file in WAL mode whose Shippers table has `rows` generated rows."""
    return harness.generated_shippers_bytes(rows, wal=True)


class Copy:
    """One more copy of the program on the session's display and drive C:, with its window."""

    def __init__(self, session, name):
        self.session = session
        before = set(session.windows("Quelvar ADO"))
        self.log = open(os.path.join(session.tmp, f"{name}.stderr"), "wb")
        self.process = subprocess.Popen([PROGRAM], env=session.env, cwd=session.tmp,
                                        stdout=subprocess.DEVNULL, stderr=self.log)

        def new_window():
            if self.process.poll() is not None:
                raise harness.HarnessError(f"copy {name} ended ({self.process.returncode})")
            ids = [w for w in session.windows("Quelvar ADO") if w not in before]
            return ids[0] if ids and session.frame_extents(ids[0]) is not None else None
        self.wid = harness.wait_until(new_window, harness.START_TIMEOUT, f"copy {name}'s window")
        session.wait_for_geometry(self.wid, (192, 114, 783, 540))

    def exit(self):
        self.session.close_window(self.wid)
        try:
            code = self.process.wait(harness.WAIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise harness.HarnessError("a copy did not end") from None
        finally:
            self.log.close()
        return code


class SharedFile(unittest.TestCase):
    def post_is_refused(self, session, wid):
        click_navigator(session, wid, "post")
        box = session.wait_for_window("quelvar")  # error boxes carry the application's title
        session.key(box, "Return")
        session.wait_for_no_window("quelvar")

    def test_copies_and_another_program_that_exit_are_never_overwritten(self):
        with Session() as s:
            # More rows than the first screenful read at open: the rest is read in the background.
            s.write_database_bytes(table_bytes(1000))
            s.start()
            first = s.wait_for_window("Quelvar ADO")
            s.wait_for_geometry(first, (192, 114, 783, 540))
            expected = [(i, f"Carrier {i}", f"(11) {i}") for i in range(1, 1001)]
            for row, name in ((1, "Second copy"), (2, "Third copy")):
                # Another copy of the program changes the row and exits, then another program
                # changes its neighbour and closes the file.
                other = Copy(s, name)
                s.key(other.wid, *(["Down"] * (row - 1)), "Right")
                type_text(s, other.wid, name)
                click_navigator(s, other.wid, "post")
                expected[row - 1] = (row, name, f"(11) {row}")
                wait_for_rows(s, expected, f"the {name}'s change in the file")
                self.assertEqual(other.exit(), 0)
                db = sqlite3.connect(s.database)
                db.execute('UPDATE "Shippers" SET "CompanyName" = ? WHERE "ShipperID" = ?',
                           (f"Script {row + 2}", row + 2))
                db.commit()
                db.close()
                expected[row + 1] = (row + 2, f"Script {row + 2}", f"(11) {row + 2}")

                # The first copy, on the rows it read before, is refused and overwrites nothing.
                for changed in (row, row + 2):
                    s.key(first, *(["Down"] * (changed - 1)), "Right")
                    type_text(s, first, f"First over {changed}")
                    self.post_is_refused(s, first)
                    self.assertEqual(s.query(ALL_ROWS), expected, "nothing overwritten")
                    click_navigator(s, first, "cancel")
                    s.key(first, "ctrl+Home", "Left")  # back to the first row's key column
            self.assertEqual(s.query("PRAGMA integrity_check"), [("ok",)])
            s.close_window(first)
            self.assertEqual(s.wait_exit(), 0)

    def test_a_write_while_a_million_rows_are_read_is_not_shown(self):
        rows = 1000000
        with Session() as s:
            s.write_database_bytes(table_bytes(rows))
            report = os.path.join(s.tmp, "all-rows")
            s.start(extra_env={"QUELVAR_REPORT_ALL_ROWS": report})
            wid = s.wait_for_window("Quelvar ADO")
            # Another program writes and closes while the rows are still being read.
            db = sqlite3.connect(s.database)
            db.executescript("""
                UPDATE "Shippers" SET "CompanyName" = 'Outside' WHERE "ShipperID" = 999999;
                DELETE FROM "Shippers" WHERE "ShipperID" = 999998;
                INSERT INTO "Shippers" ("CompanyName") VALUES ('New');""")
            db.close()
            harness.wait_until(lambda: os.path.exists(report), harness.START_TIMEOUT,
                               "every row held")
            with open(report) as f:
                self.assertEqual(f.read(), f"all rows held: {rows}\n", "the snapshot's rows")
            self.assertEqual(s.windows("quelvar"), [], "no error box")
            # The last row shown is the snapshot's last: a change there goes to it.
            s.key(wid, "ctrl+End", "Right")
            type_text(s, wid, "Last")
            s.key(wid, "Up")  # leaving the row posts it
            harness.wait_until(
                lambda: s.query('SELECT "CompanyName" FROM "Shippers" WHERE "ShipperID" = ?',
                                (rows,)) == [("Last",)],
                harness.WAIT_TIMEOUT, "the change of the last row shown")
            self.assertEqual(s.query('SELECT "CompanyName" FROM "Shippers" WHERE "ShipperID" = ?',
                                     (rows + 1,)), [("New",)])
            self.assertEqual(s.windows("quelvar"), [], "no error box")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)
            self.assertEqual(s.query("PRAGMA integrity_check"), [("ok",)])


if __name__ == "__main__":
    unittest.main()
