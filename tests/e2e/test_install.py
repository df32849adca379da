"""Installing: cmake --install into a staging folder and the .deb that CPack makes both hold the
program, its desktop entry and its icon in their freedesktop places, and the installed program
starts and ends normally."""

import os
import subprocess
import tempfile
import unittest

import harness
from harness import Session

INSTALLED = ["usr/bin/quelvar", "usr/share/applications/quelvar.desktop",
             "usr/share/icons/hicolor/32x32/apps/quelvar.xpm",
             "usr/share/quelvar/data/shippers.sql", "usr/bin/quelvar-sample-db"]


class Install(unittest.TestCase):
    def run_installed(self, root):
        for path in INSTALLED:
            self.assertTrue(os.path.isfile(os.path.join(root, path)), path)
        with open(os.path.join(root, "usr/share/applications/quelvar.desktop")) as f:
            entry = f.read()
        self.assertIn("Exec=quelvar", entry)
        self.assertIn("Icon=quelvar", entry)
        with Session() as s:
            # The first start finds no database and says which command makes it; that command,
            # run as it is in the same environment, makes it where the program looks.
            s.start(program=os.path.join(root, "usr/bin/quelvar"))
            box = s.wait_for_window("Application Error")
            s.key(box, "Return")
            self.assertEqual(s.wait_exit(), 1)
            made = subprocess.run([os.path.join(root, "usr/bin/quelvar-sample-db")], env=s.env,
                                  capture_output=True, text=True)
            self.assertEqual(made.returncode, 0, made.stderr)
            self.assertTrue(os.path.isfile(s.database))
            s.start(program=os.path.join(root, "usr/bin/quelvar"))
            wid = s.wait_for_window("Quelvar ADO")
            s.close_window(wid)
            self.assertEqual(s.wait_exit(), 0)

    def test_cmake_install(self):
        with tempfile.TemporaryDirectory() as stage:
            subprocess.run(["cmake", "--install", harness.BUILD_DIR, "--prefix", "/usr"],
                           env=dict(os.environ, DESTDIR=stage), check=True, capture_output=True)
            self.run_installed(stage)

    def test_debian_package(self):
        with tempfile.TemporaryDirectory() as work:
            subprocess.run(["cpack", "-G", "DEB", "-B", work], cwd=harness.BUILD_DIR, check=True,
                           capture_output=True)
            debs = [f for f in os.listdir(work) if f.endswith(".deb")]
            self.assertEqual(len(debs), 1, debs)
            deb = os.path.join(work, debs[0])
            depends = subprocess.run(["dpkg-deb", "--field", deb, "Depends"], check=True,
                                     capture_output=True, text=True).stdout
            for library in ("libqt6widgets6", "libsqlite3-0"):
                self.assertIn(library, depends)
            root = os.path.join(work, "root")
            subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
            self.run_installed(root)


if __name__ == "__main__":
    unittest.main()
