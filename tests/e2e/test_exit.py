"""The exit button "&Sair": Alt+S or a click asks "Encerrar a aplicação?"; No keeps the program
running, Yes ends it with status 0. The question's buttons are the toolkit's, in the desktop's
language, with that language's keys."""

import unittest

import harness
from harness import Session

# The button's place in the window's client area (its centre), as the form was designed.
SAIR_CENTRE = (579 + 94 // 2, 480 + 20 // 2)


class ExitCommand(unittest.TestCase):
    def test_no_keeps_running_then_yes_ends(self):
        with Session() as s:
            s.make_sample_database()
            s.start()
            wid = s.wait_for_window("Quelvar ADO")
            s.key(wid, "alt+s")
            box = s.wait_for_window("Terminando")
            s.key(box, "n")
            s.wait_for_no_window("Terminando")
            self.assertTrue(s.running())
            self.assertEqual(s.windows("Quelvar ADO"), [wid])
            harness.wait_until(lambda: s.active_window() == wid, harness.WAIT_TIMEOUT,
                               "the main window active again")

            s.key(wid, "alt+s")
            box = s.wait_for_window("Terminando")
            s.key(box, "y")
            self.assertEqual(s.wait_exit(), 0)

    def test_click_and_default_answer_ends(self):
        with Session() as s:
            s.make_sample_database()
            before = s.query('SELECT * FROM "Shippers" ORDER BY 1')
            s.start()
            wid = s.wait_for_window("Quelvar ADO")
            s.wait_for_geometry(wid, (192, 114, 783, 540))
            s.click(wid, *SAIR_CENTRE)
            box = s.wait_for_window("Terminando")
            s.key(box, "Return")  # Yes is the default button
            self.assertEqual(s.wait_exit(), 0)
            self.assertEqual(s.query('SELECT * FROM "Shippers" ORDER BY 1'), before)

    def test_keys_of_the_desktop_language(self):
        # (LANG, the key of No, the key of Yes): "&Não" and "&Sim" under pt_BR.
        for lang, no, yes in (("pt_BR.UTF-8", "n", "s"), ("C.UTF-8", "n", "y")):
            with self.subTest(lang=lang), Session() as s:
                s.make_sample_database()
                s.start(extra_env={"LANG": lang})
                wid = s.wait_for_window("Quelvar ADO")
                s.key(wid, "alt+s")
                box = s.wait_for_window("Terminando")
                s.key(box, no)
                s.wait_for_no_window("Terminando")
                self.assertTrue(s.running())
                s.key(wid, "alt+s")
                box = s.wait_for_window("Terminando")
                s.key(box, yes)
                self.assertEqual(s.wait_exit(), 0)
                self.assertEqual(s.stderr_text(), "")


if __name__ == "__main__":
    unittest.main()
