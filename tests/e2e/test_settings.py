"""The program's settings, as the real program finds them at start: drive C: from the user's
quelvar.conf, and a database setting that holds a password, or that chooses a PostgreSQL
database, failing the start with the error box while the sample file is there to open."""

import os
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


if __name__ == "__main__":
    unittest.main()
