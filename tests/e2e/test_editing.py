"""Editing the Shippers table through the real window: a changed cell is written when the row is
left, a new row is written with the key the file gave it, a delete asks first, and a refused post
brings up an error box and keeps what the user typed. The file is read with a connection of the
test's own after each step."""

import sqlite3
import unittest

import harness
from harness import Session
from window_driver import (ALL_ROWS, SAMPLE_ROWS, GridLayout, click_navigator,
                           open_sample_window, settled_screen, shows_error_icon, type_text,
                           wait_for_rows)

# The key column's inside, in pixels from the grid's left edge (right of the indicator column).
KEY_CELL = (14, 79)



class Editing(unittest.TestCase):
    def open(self, session):
        wid = open_sample_window(session)
        self.assertEqual(session.query(ALL_ROWS), SAMPLE_ROWS)
        return wid

    def test_keys_typed_while_a_post_waits_for_a_lock_are_kept_for_after_it(self):
        with Session() as s:
            s.make_sample_database()
            # A wait far longer than the test's own steps take, however loaded the machine.
            s.start(extra_env={"QUELVAR_BUSY_TIMEOUT_MS": "60000"})
            wid = s.wait_for_window("Quelvar ADO")
            s.wait_for_geometry(wid, (192, 114, 783, 540))
            s.key(wid, "Right")
            type_text(s, wid, "Fretes Lua Nova")
            # Another program (this test's own connection) holds the file's write lock, so the
            # post that Down makes waits; what is typed meanwhile is for the next row.
            other = sqlite3.connect(s.database, isolation_level=None)
            try:
                other.execute("BEGIN IMMEDIATE")
                s.key(wid, "Down")
                type_text(s, wid, "Trilhos do Norte")
                self.assertEqual(s.query(ALL_ROWS), SAMPLE_ROWS, "nothing written yet")
                other.execute("COMMIT")
            finally:
                other.close()
            expected = [(1, "Fretes Lua Nova", "(11) 3456-7821")] + SAMPLE_ROWS[1:]
            wait_for_rows(s, expected, "the first row, once the lock was let go")
            click_navigator(s, wid, "post")
            expected[1] = (2, "Trilhos do Norte", "(31) 2987-4410")
            wait_for_rows(s, expected, "the second row, typed while the first was written")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)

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

            # The second row is current now: a change there goes to the second row, every
            # character of it, accents and one outside the basic plane too.
            type_text(s, wid, "Trilhos do Norte Ação Über 𝄞")
            click_navigator(s, wid, "prior")
            expected[1] = (2, "Trilhos do Norte Ação Über 𝄞", "(31) 2987-4410")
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
            screen = harness.wait_until(lambda: settled_screen(s), harness.WAIT_TIMEOUT,
                                        "the grid repainted")
            layout = GridLayout(s, wid, screen)
            shown = layout.cell(screen, 5, *KEY_CELL)
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)
            with open(s.database, "rb") as f:
                written = f.read()

        with Session() as fresh:
            fresh.write_database_bytes(written)
            fresh.start()
            wid = fresh.wait_for_window("Quelvar ADO")
            fresh.wait_for_geometry(wid, (192, 114, 783, 540))
            screen = harness.wait_until(lambda: settled_screen(fresh), harness.WAIT_TIMEOUT,
                                        "the grid painted")
            layout = GridLayout(fresh, wid, screen)
            self.assertNotEqual(layout.cell(screen, 5, *KEY_CELL), layout.cell(screen, 6, *KEY_CELL),
                                "keys 6 and 7 look different")
            self.assertEqual(shown, layout.cell(screen, 6, *KEY_CELL),
                             "the posted row shows key 7 in the grid")
            fresh.close_window(wid)
            self.assertEqual(fresh.wait_exit(), 0)

    def test_delete_asks_and_only_ok_removes_the_row(self):
        with Session() as s:
            wid = self.open(s)
            click_navigator(s, wid, "next")
            click_navigator(s, wid, "delete")
            box = s.wait_for_window("Confirm")
            # Centred on the screen with its frame, which the window manager adds after it shows.
            width, height = s.screen_size()

            def centred():
                left, top, w, h = s.geometry(box).outer
                return abs(2 * left + w - width) <= 1 and abs(2 * top + h - height) <= 1
            harness.wait_until(centred, harness.WAIT_TIMEOUT,
                               "the Confirm box centred on the screen, frame and all")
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

    def test_keyboard_reaches_the_navigator_and_posts_staying_on_the_row(self):
        with Session() as s:
            wid = self.open(s)
            s.key(wid, "Down", "Right")  # the second row's name
            type_text(s, wid, "Trilhos do Norte")
            s.key(wid, "ctrl+Tab")  # the navigator, its mark on Next
            s.key(wid, "Right", "Right", "Right", "Right")  # Last, Insert, Delete, Post
            self.assertEqual(s.query(ALL_ROWS), SAMPLE_ROWS, "nothing written before the post")
            s.key(wid, "Return")
            expected = list(SAMPLE_ROWS)
            expected[1] = (2, "Trilhos do Norte", "(31) 2987-4410")
            wait_for_rows(s, expected, "the posted name in the file")

            # Still on the second row: back in the grid, a change goes to the same row.
            s.key(wid, "shift+Tab")
            type_text(s, wid, "Trilhos do Sul")
            # The mark went to Edit when Post disabled itself, and on to Post when editing
            # disabled Edit; it stays there while the focus goes on to the exit button and back.
            s.key(wid, "ctrl+Tab", "Tab", "shift+Tab", "space")
            expected[1] = (2, "Trilhos do Sul", "(31) 2987-4410")
            wait_for_rows(s, expected, "the second change in the file")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)

    def test_post_without_required_name_shows_an_error_box_and_keeps_the_typed_values(self):
        with Session() as s:
            wid = self.open(s)
            click_navigator(s, wid, "insert")
            s.key(wid, "Right", "Right")  # the Phone column; CompanyName stays empty
            type_text(s, wid, "(85) 3111-2222")
            click_navigator(s, wid, "post")
            box = s.wait_for_window("quelvar")  # error boxes carry the application's title
            self.assertTrue(harness.wait_until(lambda: shows_error_icon(s, box),
                                               harness.WAIT_TIMEOUT, "the box's error icon"))
            self.assertEqual(s.windows("Quelvar ADO"), [wid], "the main window stays")
            self.assertEqual(s.query(ALL_ROWS), SAMPLE_ROWS, "nothing written")
            s.key(box, "Return")
            s.wait_for_no_window("quelvar")

            # Still in insert state with the phone kept, and the grid already on CompanyName, the
            # field that must have a value: typing the name there lets the post pass.
            type_text(s, wid, "Navegantes do Sul")
            click_navigator(s, wid, "post")
            wait_for_rows(s, SAMPLE_ROWS + [(7, "Navegantes do Sul", "(85) 3111-2222")],
                          "the corrected row in the file")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
