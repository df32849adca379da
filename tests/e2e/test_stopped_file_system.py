"""The drive folder on a file system that stops answering (the tests' own file system, stopped):
the start ends within its bound with the start-up failure box; while rows are read, Ctrl+End
tells that the file system does not answer, and closing the window ends the program."""

import os
import unittest

import harness
from harness import Session
from stopped_file_system import StoppableMount
from test_large_table import large_table_bytes

BUSY_TIMEOUT_MS = 1000


def ended_or_ending(pid):
    """Whether the process has called exit: its main thread is gone or a zombie."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


class StoppedFileSystem(unittest.TestCase):
    def mount_drive_c(self, session, data, read_delay_us=0):
        """Puts a database file with these bytes on the test file system, mounted as drive C:."""
        source = os.path.join(session.tmp, "fs-source")
        path = os.path.join(source, *harness.DATABASE_PATH)
        os.makedirs(os.path.dirname(path))
        with open(path, "wb") as f:
            f.write(data)
        return StoppableMount(source, session.drive_c, read_delay_us)

    def test_a_start_on_a_stopped_file_system_fails_with_the_box(self):
        with Session() as s, self.mount_drive_c(s, large_table_bytes(10)) as fs:
            fs.stop()
            s.start(extra_env={"QUELVAR_BUSY_TIMEOUT_MS": str(BUSY_TIMEOUT_MS)})
            box = s.wait_for_window("Application Error", timeout=harness.WAIT_TIMEOUT)
            self.assertEqual(s.windows("Quelvar ADO"), [], "the main window must never show")
            s.key(box, "Return")
            self.assertEqual(s.wait_exit(), 1)

    def stopped_while_reading(self, s, fs):
        """Starts the program on a large table and stops the file system while its rows are
        still read; returns the main window."""
        report = os.path.join(s.tmp, "all-rows")
        s.start(extra_env={"QUELVAR_BUSY_TIMEOUT_MS": str(BUSY_TIMEOUT_MS),
                           "QUELVAR_REPORT_ALL_ROWS": report})
        wid = s.wait_for_window("Quelvar ADO")
        fs.stop()
        self.assertFalse(os.path.exists(report), "the rows must still be read when it stops")
        return wid

    def test_closing_the_window_ends_the_program_while_rows_wait(self):
        with Session() as s, self.mount_drive_c(s, large_table_bytes(200000), 2000) as fs:
            wid = self.stopped_while_reading(s, fs)
            s.close_window(wid)
            # A thread inside a call that the file system has taken and not answered cannot be
            # ended by anyone (the kernel waits for the answer), so the process is reaped only
            # once the file system answers; the program's own end must come before.
            harness.wait_until(lambda: ended_or_ending(s.program.pid), harness.WAIT_TIMEOUT,
                               "the program's end while its file system is stopped")
            self.assertIn("does not answer", s.stderr_text())
            fs.resume()
            self.assertEqual(s.wait_exit(), 0)

    def test_ctrl_end_says_the_file_system_does_not_answer(self):
        with Session() as s, self.mount_drive_c(s, large_table_bytes(200000), 2000) as fs:
            wid = self.stopped_while_reading(s, fs)
            s.key(wid, "ctrl+End")
            box = s.wait_for_window("quelvar", timeout=harness.WAIT_TIMEOUT)
            s.key(box, "Return")
            s.wait_for_no_window("quelvar")
            fs.resume()
            s.key(wid, "ctrl+End")  # once it answers again, the rows come
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
