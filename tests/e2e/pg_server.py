"""A PostgreSQL server of the e2e tests' own: a cluster made by initdb in a temporary folder, run
by pg_ctl with its Unix socket in that folder and no TCP listener, stopped and removed at the
end. As root, the cluster belongs to the user "nobody" and the server runs as that user. Each
test takes a fresh database holding the sample's Shippers rows."""

import glob
import os
import pwd
import shutil
import subprocess
import tempfile

from harness import SOURCE_DIR


def binaries():
    """The folder of initdb and pg_ctl, or None when the server is not installed."""
    for folder in sorted(glob.glob("/usr/lib/postgresql/*/bin"), reverse=True):
        if os.path.exists(os.path.join(folder, "initdb")):
            return folder
    return None


class Server:
    def __init__(self):
        self.bin = binaries()
        self.folder = tempfile.mkdtemp(prefix="qv-e2e-pg-", dir="/tmp")
        self.data = os.path.join(self.folder, "data")
        self.prefix = []
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            os.chown(self.folder, nobody.pw_uid, nobody.pw_gid)
            self.prefix = ["setpriv", "--reuid=nobody", f"--regid={nobody.pw_gid}",
                           "--clear-groups", "env", f"HOME={self.folder}"]
        self.count = 0
        self.started = False

    def run(self, *argv):
        subprocess.run(self.prefix + list(argv), cwd=self.folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def start(self, first=False):
        if first:
            self.run(f"{self.bin}/initdb", "--no-sync", "-A", "trust", "-U", "postgres",
                     "-E", "UTF8", "--locale=C", "-D", self.data)
            with open(os.path.join(self.data, "postgresql.conf"), "a") as conf:
                conf.write(f"listen_addresses = ''\nunix_socket_directories = '{self.folder}'\n"
                           "fsync = off\n")
        self.run(f"{self.bin}/pg_ctl", "-w", "-s", "-D", self.data, "-l",
                 os.path.join(self.folder, "server.log"), "start")
        self.started = True

    def restart(self):
        self.run(f"{self.bin}/pg_ctl", "-w", "-s", "-m", "fast", "-D", self.data, "-l",
                 os.path.join(self.folder, "server.log"), "restart")

    def stop(self):
        if self.started:
            self.run(f"{self.bin}/pg_ctl", "-w", "-s", "-m", "immediate", "-D", self.data, "stop")
            self.started = False
        shutil.rmtree(self.folder, ignore_errors=True)

    def conninfo(self, database):
        return f"host={self.folder} port=5432 dbname={database} user=postgres"

    def psql(self, database, sql):
        """Runs SQL as another desk would; returns the rows, each a tuple of texts."""
        out = subprocess.run([f"{self.bin}/psql", "-X", "-q", "-At", "-F", "\t", "-v",
                              "ON_ERROR_STOP=1", self.conninfo(database), "-c", sql],
                             check=True, capture_output=True, text=True).stdout
        return [tuple(line.split("\t")) for line in out.splitlines() if line]

    def sample_database(self):
        """A fresh database holding the sample's Shippers table, made as the README tells a
        person to make it (quelvar-sample-db --server); returns its name."""
        self.count += 1
        name = f"desk_{self.count}"
        self.psql("postgres", f"CREATE DATABASE {name}")
        subprocess.run([os.path.join(SOURCE_DIR, "scripts", "quelvar-sample-db"), "--server",
                        self.conninfo(name)], check=True, capture_output=True,
                       env=dict(os.environ, PATH=f"{self.bin}:{os.environ.get('PATH', '')}"))
        return name

    def rows(self, database):
        """The Shippers rows, as the sample's rows are written in the tests."""
        return [(int(key), company, phone) for key, company, phone in
                self.psql(database, 'SELECT "ShipperID", "CompanyName", "Phone" '
                                    'FROM "Shippers" ORDER BY 1')]
