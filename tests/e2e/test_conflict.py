"""Another program changes or deletes the row being edited, through the real window: the post is
refused once with an error box and nothing is overwritten; posting again then stores what the
user typed, and a row that was deleted is never stored anew but leaves the grid on Cancel. The
other program is a connection of the test's own on the same file."""

import sqlite3
import unittest

import harness
from harness import Session
from window_driver import (ALL_ROWS, SAMPLE_ROWS, click_navigator, open_sample_window, type_text,
                           wait_for_rows)


def other_program(session, sql, params=()):
    """Writes to the file as another program would, while the window has it open."""
    with sqlite3.connect(session.database) as db:
        db.execute(sql, params)


class Conflict(unittest.TestCase):
    def open(self, session):
        return open_sample_window(session)

    def post_is_refused(self, session, wid):
        click_navigator(session, wid, "post")
        box = session.wait_for_window("quelvar")  # error boxes carry the application's title
        self.assertEqual(session.windows("Quelvar ADO"), [wid], "the main window stays")
        session.key(box, "Return")
        session.wait_for_no_window("quelvar")

    def test_post_after_another_change_is_refused_once_then_stores_the_typed_name(self):
        with Session() as s:
            wid = self.open(s)
            s.key(wid, "Right")  # from the key column to CompanyName
            type_text(s, wid, "Fretes Lua Nova")
            other_program(s, 'UPDATE "Shippers" SET "CompanyName" = ?, "Phone" = ? '
                             'WHERE "ShipperID" = 1', ("Outra Transportadora", "(11) 0000-0000"))
            theirs = [(1, "Outra Transportadora", "(11) 0000-0000")] + SAMPLE_ROWS[1:]
            self.post_is_refused(s, wid)
            self.assertEqual(s.query(ALL_ROWS), theirs, "nothing overwritten")

            click_navigator(s, wid, "post")
            wait_for_rows(s, [(1, "Fretes Lua Nova", "(11) 0000-0000")] + SAMPLE_ROWS[1:],
                          "the typed name over the other program's, its phone kept")
            self.assertEqual(s.windows("quelvar"), [], "no error box")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)

    def test_row_deleted_by_another_program_is_never_stored_again_and_cancel_drops_it(self):
        with Session() as s:
            wid = self.open(s)
            s.key(wid, "Right")
            type_text(s, wid, "Fantasma")
            other_program(s, 'DELETE FROM "Shippers" WHERE "ShipperID" = 1')
            self.post_is_refused(s, wid)
            self.post_is_refused(s, wid)
            self.assertEqual(s.query(ALL_ROWS), SAMPLE_ROWS[1:], "not stored anew")

            # Cancel takes the row out: the row below it is current, and is the one edited now.
            click_navigator(s, wid, "cancel")
            type_text(s, wid, "Rápido Serra Verde")
            click_navigator(s, wid, "next")
            wait_for_rows(s, [(2, "Rápido Serra Verde", "(31) 2987-4410")] + SAMPLE_ROWS[2:],
                          "the second row changed")
            self.assertEqual(s.windows("quelvar"), [], "no error box")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
