"""The database file replaced while the program has it open: another database moved over it
(as a restore from a backup does) while the program holds it in WAL mode. An edit posted then
brings up an error box, and the file now at the path is left byte for byte as it was moved
there, while the program runs and after it ends."""

import os
import sqlite3
import subprocess
import unittest

import harness
from harness import Session
from window_driver import ALL_ROWS, click_navigator, shows_error_icon, type_text

REPLACEMENT_ROWS = [(1, "Navegação Outra Margem", "(48) 3222-0101"),
                    (2, "Fretes Ponta Fina", "(48) 3222-0202")]


def make_replacement(path):
    """Another database with a Shippers table of its own, in WAL mode too."""
    with sqlite3.connect(path) as db:
        db.execute("PRAGMA journal_mode = WAL")
        db.execute('CREATE TABLE "Shippers" ("ShipperID" INTEGER PRIMARY KEY AUTOINCREMENT, '
                   '"CompanyName" VARCHAR(40) NOT NULL, "Phone" VARCHAR(24))')
        db.executemany('INSERT INTO "Shippers" VALUES (?, ?, ?)', REPLACEMENT_ROWS)
    db.close()
    with sqlite3.connect(path) as db:  # everything in the main file, no log beside it
        db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()
    for suffix in ("-wal", "-shm"):
        if os.path.exists(path + suffix):
            os.remove(path + suffix)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


class ReplacedDatabase(unittest.TestCase):
    def test_edit_after_the_file_was_replaced_is_refused_and_the_new_file_is_untouched(self):
        with Session() as s:
            s.make_sample_database()
            with sqlite3.connect(s.database) as db:
                self.assertEqual(db.execute("PRAGMA journal_mode = WAL").fetchone(), ("wal",))
            db.close()
            replacement = os.path.join(s.tmp, "restored.db")
            make_replacement(replacement)
            moved_in = read_bytes(replacement)

            s.start()
            wid = s.wait_for_window("Quelvar ADO")
            s.wait_for_geometry(wid, (192, 114, 783, 540))
            subprocess.run(["mv", "-f", replacement, s.database], check=True)

            s.key(wid, "Right")  # from the key column to CompanyName
            type_text(s, wid, "Escrita Perdida")
            click_navigator(s, wid, "next")  # leaving the row posts it
            box = s.wait_for_window("quelvar")  # error boxes carry the application's title
            self.assertTrue(harness.wait_until(lambda: shows_error_icon(s, box),
                                               harness.WAIT_TIMEOUT, "the box's error icon"))
            self.assertEqual(read_bytes(s.database), moved_in, "the new file untouched")
            s.key(box, "Return")
            s.wait_for_no_window("quelvar")

            # Asking again changes nothing: the program never writes through its old handle.
            click_navigator(s, wid, "post")
            box = s.wait_for_window("quelvar")
            s.key(box, "Return")
            s.wait_for_no_window("quelvar")
            self.assertEqual(read_bytes(s.database), moved_in)

            s.key(wid, "alt+s")  # exit, dropping the refused edit
            s.key(s.wait_for_window("Terminando"), "y")
            self.assertEqual(s.wait_exit(), 0)
            self.assertEqual(read_bytes(s.database), moved_in, "untouched after the program ended")
            self.assertEqual(s.query(ALL_ROWS), REPLACEMENT_ROWS)


if __name__ == "__main__":
    unittest.main()
