"""The exit box and a row still being edited: No leaves the pending row as it was, so it can still
be posted; Yes ends the program at once and the pending row never reaches the file."""

import unittest

from harness import Session
from window_driver import (ALL_ROWS, SAMPLE_ROWS, click_navigator, grid_pixels, open_sample_window,
                           type_text, wait_for_grid_change, wait_for_rows)


def answer_exit_box(session, wid, key):
    session.key(wid, "alt+s")
    box = session.wait_for_window("Terminando")
    session.key(box, key)


class ExitWithPendingRow(unittest.TestCase):
    def open(self, session):
        return open_sample_window(session)

    def test_no_keeps_the_edit_pending_and_yes_drops_the_next_one(self):
        with Session() as s:
            wid = self.open(s)
            s.key(wid, "Right")
            before = grid_pixels(s, wid)
            type_text(s, wid, "Cabotagem Boa Vista")
            wait_for_grid_change(s, wid, before, "the typed name shown")
            answer_exit_box(s, wid, "n")
            s.wait_for_no_window("Terminando")
            self.assertTrue(s.running())
            self.assertEqual(s.query(ALL_ROWS), SAMPLE_ROWS)

            click_navigator(s, wid, "post")  # the row the box interrupted is still in edit state
            posted = [(1, "Cabotagem Boa Vista", "(11) 3456-7821")] + SAMPLE_ROWS[1:]
            wait_for_rows(s, posted, "the edit posted after No")

            s.key(wid, "Down")
            before = grid_pixels(s, wid)
            type_text(s, wid, "Nunca Gravada")
            wait_for_grid_change(s, wid, before, "the second name shown")
            answer_exit_box(s, wid, "y")
            self.assertEqual(s.wait_exit(), 0)
            self.assertEqual(s.query(ALL_ROWS), posted, "the second edit was never posted")

    def test_yes_drops_a_new_row_typed_but_not_posted(self):
        with Session() as s:
            wid = self.open(s)
            click_navigator(s, wid, "insert")
            s.key(wid, "Right")
            type_text(s, wid, "Linha Pendente")
            s.key(wid, "Tab")
            before = grid_pixels(s, wid)
            type_text(s, wid, "(99) 0000-0000")
            wait_for_grid_change(s, wid, before, "the typed phone shown")
            answer_exit_box(s, wid, "y")
            self.assertEqual(s.wait_exit(), 0)
            self.assertEqual(s.query(ALL_ROWS), SAMPLE_ROWS)


if __name__ == "__main__":
    unittest.main()
