"""The real program on a PostgreSQL server, chosen by the database setting: a changed cell is
written when the row is left, two copies of the program as two desks where the second post over
the other desk's change is refused and nothing is overwritten, and a server restart between two
posts that the program goes on through. The server is the tests' own (see pg_server)."""

import os
import subprocess
import unittest

import harness
import pg_server
from harness import Session
from window_driver import SAMPLE_ROWS, click_navigator, type_text

server = None


def setUpModule():
    global server
    if pg_server.binaries() is None:
        raise unittest.SkipTest("the PostgreSQL server programs are not installed; "
                                "scripts/install-deps test installs them")
    server = pg_server.Server()
    try:
        server.start(first=True)
    except BaseException:
        server.stop()
        raise


def tearDownModule():
    if server is not None:
        server.stop()


def open_on(session, database):
    """Starts the program with every table on the server's database; returns its window."""
    session.make_sample_database()  # the file the form names: never opened
    session.start(extra_env={"QUELVAR_DATABASE": server.conninfo(database)})
    wid = session.wait_for_window("Quelvar ADO")
    session.wait_for_geometry(wid, (192, 114, 783, 540))
    return wid


def wait_for_rows(database, expected, what):
    harness.wait_until(lambda: server.rows(database) == expected, harness.WAIT_TIMEOUT, what)


class OnTheServer(unittest.TestCase):
    def test_changed_cell_is_written_to_the_server_when_next_leaves_the_row(self):
        db = server.sample_database()
        with Session() as s:
            wid = open_on(s, db)
            s.key(wid, "Right")
            type_text(s, wid, "Fretes Lua Nova")
            self.assertEqual(server.rows(db), SAMPLE_ROWS, "nothing written while typing")
            click_navigator(s, wid, "next")
            expected = [(1, "Fretes Lua Nova", "(11) 3456-7821")] + SAMPLE_ROWS[1:]
            wait_for_rows(db, expected, "the changed name on the server")
            self.assertEqual(s.query('SELECT "CompanyName" FROM "Shippers" WHERE "ShipperID" = 1'),
                             [(SAMPLE_ROWS[0][1],)], "the file the form names is left alone")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)

    def test_the_sample_table_is_made_once_and_numbers_new_rows_after_its_own(self):
        db = server.sample_database()  # made by quelvar-sample-db --server
        self.assertEqual(server.rows(db), SAMPLE_ROWS)
        again = subprocess.run([os.path.join(harness.SOURCE_DIR, "scripts", "quelvar-sample-db"),
                                "--server", server.conninfo(db)], capture_output=True, text=True,
                               env=dict(os.environ,
                                        PATH=f"{server.bin}:{os.environ.get('PATH', '')}"))
        self.assertEqual(again.returncode, 1, again.stderr)
        self.assertIn("already exists", again.stderr)
        self.assertIn("left as it is", again.stderr)
        self.assertEqual(server.rows(db), SAMPLE_ROWS, "nothing changed by the second run")
        server.psql(db, 'INSERT INTO "Shippers" ("CompanyName") VALUES (\'Nova\')')
        self.assertEqual(server.rows(db)[-1], (7, "Nova", ""))

    def test_two_desks_the_later_post_over_the_others_change_is_refused(self):
        db = server.sample_database()
        with Session() as first, Session() as second:
            one = open_on(first, db)
            two = open_on(second, db)
            first.key(one, "Right")
            type_text(first, one, "Desk One")
            second.key(two, "Right")
            type_text(second, two, "Desk Two")
            click_navigator(second, two, "post")
            theirs = [(1, "Desk Two", "(11) 3456-7821")] + SAMPLE_ROWS[1:]
            wait_for_rows(db, theirs, "the second desk's post")

            click_navigator(first, one, "post")
            box = first.wait_for_window("quelvar")
            self.assertEqual(server.rows(db), theirs, "nothing overwritten")
            first.key(box, "Return")
            first.wait_for_no_window("quelvar")
            # Posting again, after seeing the refusal, stores what the first desk typed.
            click_navigator(first, one, "post")
            wait_for_rows(db, [(1, "Desk One", "(11) 3456-7821")] + SAMPLE_ROWS[1:],
                          "the first desk's post once it was posted again")
            for session, wid in ((first, one), (second, two)):
                session.close_window(wid)
                self.assertEqual(session.wait_exit(), 0)

    def test_a_server_restart_between_two_posts_is_gone_through(self):
        db = server.sample_database()
        with Session() as s:
            wid = open_on(s, db)
            s.key(wid, "Right")
            type_text(s, wid, "Antes")
            click_navigator(s, wid, "next")
            expected = [(1, "Antes", "(11) 3456-7821")] + SAMPLE_ROWS[1:]
            wait_for_rows(db, expected, "the post before the restart")
            server.restart()
            type_text(s, wid, "Depois")
            click_navigator(s, wid, "prior")
            expected[1] = (2, "Depois", "(31) 2987-4410")
            wait_for_rows(db, expected, "the post after the restart")
            self.assertEqual(s.windows("quelvar"), [], "no error box")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
