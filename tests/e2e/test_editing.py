"""Editing the Shippers table through the real window: a changed cell is written when the row is
left, a new row is written with the key the file gave it, a delete asks first, and a refused post
explains itself in a box and keeps what the user typed. The file is read with a connection of the
test's own after each step."""

import unittest

import harness
from harness import Session
from window_driver import GridLayout, Screen, box_text, click_navigator, type_text

ALL_ROWS = 'SELECT "ShipperID", "CompanyName", "Phone" FROM "Shippers" ORDER BY 1'
SAMPLE_ROWS = [
    (1, "Transportes Ipê Amarelo", "(11) 3456-7821"),
    (2, "Rápido Serra Azul", "(31) 2987-4410"),
    (3, "Cargas Vento Sul", "(51) 3321-0958"),
    (4, "Expresso Maré Alta", "(71) 3012-6674"),
    (5, "Logística Cerrado Vivo", "(61) 3544-2390"),
    (6, "Entregas Beija-Flor", "(21) 2678-1135"),
]

# The key column's inside, in pixels from the grid's left edge (right of the indicator column).
KEY_CELL = (14, 79)


def wait_for_rows(session, expected, what):
    harness.wait_until(lambda: session.query(ALL_ROWS) == expected, harness.WAIT_TIMEOUT, what)


class Editing(unittest.TestCase):
    def open(self, session):
        session.make_sample_database()
        self.assertEqual(session.query(ALL_ROWS), SAMPLE_ROWS)
        session.start()
        wid = session.wait_for_window("Quelvar ADO")
        session.wait_for_geometry(wid, (192, 114, 783, 540))
        return wid

    def test_changed_cell_is_written_when_next_leaves_the_row(self):
        with Session() as s:
            wid = self.open(s)
            s.key(wid, "Right")  # from the key column to CompanyName
            type_text(s, wid, "Fretes Lua Nova")
            # Still pending: typing alone writes nothing.
            self.assertEqual(s.query(ALL_ROWS), SAMPLE_ROWS)
            click_navigator(s, wid, "next")
            expected = [(1, "Fretes Lua Nova", "(11) 3456-7821")] + SAMPLE_ROWS[1:]
            wait_for_rows(s, expected, "the changed name in the file")

            # The second row is current now: a change there goes to the second row.
            type_text(s, wid, "Trilhos do Norte")
            click_navigator(s, wid, "prior")
            expected[1] = (2, "Trilhos do Norte", "(31) 2987-4410")
            wait_for_rows(s, expected, "the second change in the file")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)
            self.assertEqual(s.query(ALL_ROWS), expected)

    def test_inserted_row_is_written_and_shows_its_new_key(self):
        with Session() as s:
            wid = self.open(s)
            click_navigator(s, wid, "last")
            click_navigator(s, wid, "insert")  # a new row above the last one
            s.key(wid, "Right")
            type_text(s, wid, "Aerovia Sete Quedas")
            s.key(wid, "Tab")
            type_text(s, wid, "(41) 3030-7070")
            self.assertEqual(s.query(ALL_ROWS), SAMPLE_ROWS, "nothing written before the post")
            click_navigator(s, wid, "post")
            new_row = (7, "Aerovia Sete Quedas", "(41) 3030-7070")
            wait_for_rows(s, SAMPLE_ROWS + [new_row], "the new row in the file")

            # The grid shows the key the file gave the row: its key cell looks exactly like the
            # cell of key 7 in a program started afresh on the same file, where the row is last.
            screen = harness.wait_until(lambda: self.settled_screen(s), harness.WAIT_TIMEOUT,
                                        "the grid repainted")
            layout = GridLayout(s, wid, screen)
            shown = layout.cell(screen, 5, *KEY_CELL)
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)

            s.start()
            wid = s.wait_for_window("Quelvar ADO")
            s.wait_for_geometry(wid, (192, 114, 783, 540))
            screen = harness.wait_until(lambda: self.settled_screen(s), harness.WAIT_TIMEOUT,
                                        "the grid painted")
            layout = GridLayout(s, wid, screen)
            self.assertNotEqual(layout.cell(screen, 5, *KEY_CELL), layout.cell(screen, 6, *KEY_CELL),
                                "keys 6 and 7 look different")
            self.assertEqual(shown, layout.cell(screen, 6, *KEY_CELL),
                             "the posted row shows key 7 in the grid")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)

    def test_delete_asks_and_only_ok_removes_the_row(self):
        with Session() as s:
            wid = self.open(s)
            click_navigator(s, wid, "next")
            click_navigator(s, wid, "delete")
            box = s.wait_for_window("Confirm")
            self.assertIn("Delete record?", box_text(s, box))
            s.key(box, "Escape")  # Cancel
            s.wait_for_no_window("Confirm")
            self.assertTrue(s.running())
            self.assertEqual(s.query(ALL_ROWS), SAMPLE_ROWS)

            click_navigator(s, wid, "delete")
            box = s.wait_for_window("Confirm")
            s.key(box, "Return")  # OK, the default button
            s.wait_for_no_window("Confirm")
            wait_for_rows(s, [SAMPLE_ROWS[0]] + SAMPLE_ROWS[2:], "the second row gone from the file")

            # The row after the deleted one is current: deleting again removes key 3.
            click_navigator(s, wid, "delete")
            s.key(s.wait_for_window("Confirm"), "Return")
            wait_for_rows(s, [SAMPLE_ROWS[0]] + SAMPLE_ROWS[3:], "the third row gone too")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)

    def test_post_without_required_name_is_explained_and_keeps_the_typed_values(self):
        with Session() as s:
            wid = self.open(s)
            click_navigator(s, wid, "insert")
            s.key(wid, "Right", "Right")  # the Phone column; CompanyName stays empty
            type_text(s, wid, "(85) 3111-2222")
            click_navigator(s, wid, "post")
            box = s.wait_for_window("quelvar")  # error boxes carry the application's title
            text = box_text(s, box)
            self.assertIn("CompanyName", text, "the message names the field to fill in")
            self.assertIn("OK", text)
            self.assertEqual(s.windows("Quelvar ADO"), [wid], "the main window stays")
            self.assertEqual(s.query(ALL_ROWS), SAMPLE_ROWS, "nothing written")
            s.key(box, "Return")
            s.wait_for_no_window("quelvar")

            # Still in insert state with the phone kept: naming the carrier lets the post pass.
            s.key(wid, "Left")
            type_text(s, wid, "Navegantes do Sul")
            click_navigator(s, wid, "post")
            wait_for_rows(s, SAMPLE_ROWS + [(7, "Navegantes do Sul", "(85) 3111-2222")],
                          "the corrected row in the file")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)

    @staticmethod
    def settled_screen(session):
        """A grab of the screen once two grabs in a row agree, else None."""
        first = Screen(session)
        second = Screen(session)
        return second if first.data == second.data else None


if __name__ == "__main__":
    unittest.main()
