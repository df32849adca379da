"""A table larger than a screenful is shown at once and read to its end in the background: Ctrl+End
reaches its real last row, and a change there is written. A table whose file is damaged in the
middle shows the rows before the damage, says so once in the run-time error box, and refuses every
change, writing nothing."""

import os
import time
import unittest

import harness
from harness import Session
from test_editing import shows_error_icon
from window_driver import type_text


def large_table_bytes(rows):
    """A database file whose Shippers table has `rows` generated rows, in rollback-journal mode."""
    return harness.generated_shippers_bytes(rows)


def damage_a_middle_leaf_page(data):
    """The bytes with the middle one of the table's leaf pages (b-tree page type 13) overwritten
    by bytes that are no page at all."""
    page = 4096
    leaves = [p for p in range(1, len(data) // page) if data[p * page] == 13]
    middle = leaves[len(leaves) // 2]
    return data[:middle * page] + b"\x7f" * page + data[(middle + 1) * page:]


class LargeTable(unittest.TestCase):
    def test_ctrl_end_reaches_the_last_row_and_a_change_there_is_written(self):
        rows = 200000
        with Session() as s:
            s.write_database_bytes(large_table_bytes(rows))
            report = os.path.join(s.tmp, "all-rows")
            s.start(extra_env={"QUELVAR_REPORT_ALL_ROWS": report})
            wid = s.wait_for_window("Quelvar ADO")
            s.wait_for_geometry(wid, (192, 114, 783, 540))
            s.key(wid, "ctrl+End", "Right")
            type_text(s, wid, "Last")
            s.key(wid, "Up")  # leaving the row posts it
            self.assertTrue(harness.wait_until(
                lambda: s.query("SELECT CompanyName FROM Shippers WHERE ShipperID = ?",
                                (rows,)) == [("Last",)],
                harness.WAIT_TIMEOUT, "the last row's change in the file"))
            with open(report) as f:
                self.assertEqual(f.read(), f"all rows held: {rows}\n")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)

    def test_a_damaged_page_is_told_once_and_the_rows_read_stay(self):
        with Session() as s:
            damaged = damage_a_middle_leaf_page(large_table_bytes(20000))
            s.write_database_bytes(damaged)
            s.start()
            wid = s.wait_for_window("Quelvar ADO")
            box = s.wait_for_window("quelvar")  # the run-time error box
            self.assertTrue(harness.wait_until(lambda: shows_error_icon(s, box),
                                               harness.WAIT_TIMEOUT, "the box's error icon"))
            s.key(box, "Return")
            s.wait_for_no_window("quelvar")
            time.sleep(1)
            self.assertEqual(s.windows("quelvar"), [], "the failure is told once")
            # The rows read are there to look through; a change is refused.
            s.key(wid, "ctrl+End", "Up", "Right")
            self.assertEqual(s.windows("quelvar"), [])
            type_text(s, wid, "F")
            box = s.wait_for_window("quelvar")
            s.key(box, "Return")
            s.wait_for_no_window("quelvar")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)
            with open(s.database, "rb") as f:
                self.assertEqual(f.read(), damaged, "the file is as it was, byte for byte")


if __name__ == "__main__":
    unittest.main()
