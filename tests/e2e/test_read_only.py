"""A database the program can only read: the window opens and shows every row, typing in a cell
shows the run-time error box (which says why the table cannot be changed), and nothing is
written. The file is in WAL mode, which an ordinary open cannot read
on a read-only medium."""

import contextlib
import os
import sqlite3
import subprocess
import unittest

import harness
from harness import Session
from window_driver import click_navigator, grid_pixels, shows_error_icon, type_text


@contextlib.contextmanager
def read_only(test, database):
    """Makes the database read-only for the program: as the superuser its folder becomes a
    read-only medium (a read-only bind mount of the folder's own content, unmounted after);
    otherwise the file loses its write permission."""
    folder = os.path.dirname(database)
    if os.geteuid() != 0:
        os.chmod(database, 0o444)
        try:
            yield
        finally:
            os.chmod(database, 0o644)
        return
    content = folder + ".content"
    os.rename(folder, content)
    os.mkdir(folder)
    bound = subprocess.run(["mount", "--bind", content, folder], capture_output=True, text=True)
    if bound.returncode != 0:
        os.rmdir(folder)
        os.rename(content, folder)
        test.skipTest(f"no read-only medium to test on: {bound.stderr.strip()}")
    try:
        subprocess.run(["mount", "-o", "remount,bind,ro", folder], check=True,
                       capture_output=True)
        yield
    finally:
        subprocess.run(["umount", "-l", folder], check=False, capture_output=True)


class ReadOnlyDatabase(unittest.TestCase):
    def test_window_shows_the_rows_and_typing_writes_nothing(self):
        with Session() as s:
            s.make_sample_database()
            db = sqlite3.connect(s.database)
            self.assertEqual(db.execute("PRAGMA journal_mode = WAL").fetchone(), ("wal",))
            db.close()
            with open(s.database, "rb") as f:
                before = f.read()
            with read_only(self, s.database):
                s.start()
                wid = s.wait_for_window("Quelvar ADO")
                s.wait_for_geometry(wid, (192, 114, 783, 540))
                shown = grid_pixels(s, wid)
                s.key(wid, "Right")  # from the key column to CompanyName
                type_text(s, wid, "F")
                box = s.wait_for_window("quelvar")  # the run-time error box
                self.assertTrue(harness.wait_until(lambda: shows_error_icon(s, box),
                                                   harness.WAIT_TIMEOUT, "the box's error icon"))
                s.key(box, "Return")
                s.wait_for_no_window("quelvar")
                click_navigator(s, wid, "next")
                click_navigator(s, wid, "prior")
                s.close_window(wid)
                self.assertEqual(s.wait_exit(), 0)
                with open(s.database, "rb") as f:
                    self.assertEqual(f.read(), before, "the file is as it was, byte for byte")

        # The grid showed the rows as the program shows them from a file it can write.
        with Session() as writable:
            writable.write_database_bytes(before)
            writable.start()
            wid = writable.wait_for_window("Quelvar ADO")
            writable.wait_for_geometry(wid, (192, 114, 783, 540))
            self.assertEqual(grid_pixels(writable, wid), shown, "the same rows in the grid")
            writable.close_window(wid)
            self.assertEqual(writable.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
