"""Installing: cmake --install into a staging folder and the .deb that CPack makes both hold the
program, the command that makes its sample database, its desktop entry (valid, with keywords),
its icon (scalable and at every hicolor size), its AppStream metainfo (valid), its manual pages
and its copyright and changelog; the .deb is clean for lintian (no error, no warning, no
hardening gap). The installed program's first start, without a database, names the command that
makes it; after running that command the program starts and ends normally."""

import gzip
import os
import struct
import subprocess
import tempfile
import unittest

import harness
from harness import Session

ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
METAINFO = "usr/share/metainfo/example.quelvar.Quelvar.metainfo.xml"
MANUAL_PAGES = {
    "usr/share/man/man1/quelvar.1.gz": (
        "QUELVAR_DRIVE_C", "QUELVAR_DRIVE_D", "QUELVAR_BUSY_TIMEOUT_MS", "QUELVAR_SHOW",
        ".SH FILES", ".SH EXIT STATUS", "quelvar\\-sample\\-db", ".SH KEYBOARD", "Ctrl+Delete",
        "xvfb\\-run"),
    "usr/share/man/man1/quelvar-sample-db.1.gz": (
        "QUELVAR_DRIVE_C", "\\-\\-default\\-place", "\\-\\-server", ".SH FILES",
        ".SH EXIT STATUS"),
}
INSTALLED = (["usr/bin/quelvar", "usr/bin/quelvar-sample-db",
              "usr/share/applications/quelvar.desktop",
              "usr/share/icons/hicolor/scalable/apps/quelvar.svg", METAINFO,
              "usr/share/quelvar/data/shippers.sql", "usr/share/quelvar/data/shippers-server.sql",
              "usr/share/doc/quelvar/copyright",
              "usr/share/doc/quelvar/changelog.gz"]
             + [f"usr/share/icons/hicolor/{n}x{n}/apps/quelvar.png" for n in ICON_SIZES]
             + list(MANUAL_PAGES))


def png_size(path):
    """(width, height) from a PNG file's header."""
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG file")
    return struct.unpack(">II", head[16:24])


def run(args):
    return subprocess.run(args, capture_output=True, text=True)


class Install(unittest.TestCase):
    def run_installed(self, root):
        for path in INSTALLED:
            self.assertTrue(os.path.isfile(os.path.join(root, path)), path)
        desktop = os.path.join(root, "usr/share/applications/quelvar.desktop")
        with open(desktop) as f:
            entry = f.read().splitlines()
        for line in ("Exec=quelvar", "Icon=quelvar"):
            self.assertIn(line, entry)
        self.assertTrue(any(line.startswith("Keywords=") and len(line) > len("Keywords=")
                            for line in entry), entry)
        checked = run(["desktop-file-validate", desktop])
        self.assertEqual((checked.returncode, checked.stdout + checked.stderr), (0, ""))
        for n in ICON_SIZES:
            self.assertEqual(
                png_size(os.path.join(root, f"usr/share/icons/hicolor/{n}x{n}/apps/quelvar.png")),
                (n, n))
        checked = run(["appstreamcli", "validate", "--no-net", os.path.join(root, METAINFO)])
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        for page, words in MANUAL_PAGES.items():
            with gzip.open(os.path.join(root, page), "rt") as f:
                text = f.read()
            for word in words:
                self.assertIn(word, text, page)
            shown = run(["man", "--warnings", "-l", "-Tutf8", os.path.join(root, page)])
            self.assertEqual((shown.returncode, shown.stderr), (0, ""), page)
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
            report = run(["lintian", "--display-info", "--tag-display-limit", "0", deb])
            findings = [line for line in report.stdout.splitlines()
                        if line.startswith(("E:", "W:")) or "hardening-" in line]
            self.assertEqual(findings, [], report.stdout + report.stderr)
            root = os.path.join(work, "root")
            subprocess.run(["dpkg-deb", "-x", deb, root], check=True)
            self.run_installed(root)


if __name__ == "__main__":
    unittest.main()
