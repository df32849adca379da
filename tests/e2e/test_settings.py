"""The program's settings, as the real program finds them at start: drive C: from the user's
quelvar.conf, and a database setting that holds a password, or that chooses a PostgreSQL
database, failing the start with the error box while the sample file is there to open."""

import os
import shutil
import unittest

from harness import Session


def write_settings(session, text):
    folder = os.path.join(session.env["XDG_CONFIG_HOME"], "quelvar")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "quelvar.conf"), "w") as f:
        f.write(text)


class Settings(unittest.TestCase):
    def assert_fails_with_box(self, session, **start):
        session.start(**start)
        box = session.wait_for_window("Application Error")
        self.assertEqual(session.windows("Quelvar ADO"), [], "the main window must never show")
        session.key(box, "Return")
        self.assertEqual(session.wait_exit(), 1)

    def test_drive_c_from_the_users_settings_file(self):
        with Session() as s:
            s.make_sample_database()
            write_settings(s, f"drive_c={s.drive_c}\n")
            s.start(unset=("QUELVAR_DRIVE_C",))
            wid = s.wait_for_window("Quelvar ADO")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)

    def test_password_in_the_environment_is_refused(self):
        with Session() as s:
            s.make_sample_database()
            self.assert_fails_with_box(
                s, extra_env={"QUELVAR_DATABASE": "host=db1 dbname=shipping password=S3cr3t"})
            self.assertNotIn("S3cr3t", s.stderr_text())

    def test_postgresql_database_in_the_settings_file(self):
        # Every table opens on the chosen database, never on the file the form names.
        with Session() as s:
            s.make_sample_database()
            write_settings(s, "database=service=quelvar_e2e_no_such_service\n")
            self.assert_fails_with_box(s)

    def test_busy_timeout_out_of_range_fails_the_start(self):
        # Refused when the settings are found, before the form or its table is made.
        for value in ("600001", "5 s"):
            with self.subTest(value=value), Session() as s:
                s.make_sample_database()
                self.assert_fails_with_box(s, extra_env={"QUELVAR_BUSY_TIMEOUT_MS": value})

    def test_drive_c_whose_name_is_not_utf8_nor_in_the_basic_plane(self):
        # The folder's name reaches the file system byte for byte: a byte that is not UTF-8 and
        # a character outside the basic plane.
        with Session() as s:
            s.make_sample_database()
            drive = os.path.join(os.fsencode(s.tmp), b"unidade \xff \xf0\x9f\x9a\xa2")
            target = os.path.join(drive, os.path.relpath(os.fsencode(s.database),
                                                         os.fsencode(s.drive_c)))
            os.makedirs(os.path.dirname(target))
            shutil.copyfile(s.database, target)
            os.remove(s.database)
            s.start(extra_env={"QUELVAR_DRIVE_C": os.fsdecode(drive)})
            wid = s.wait_for_window("Quelvar ADO")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()
