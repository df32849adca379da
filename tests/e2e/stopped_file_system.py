"""A file system of the tests' own (tests/fuse) mounted over a folder, that a test stops and
resumes as a network or removable file system stops answering and comes back.

    with StoppableMount(source, mount_point) as fs:
        fs.stop()      # every call into mount_point now waits
        fs.resume()

It is unmounted when the block ends, whatever happened: the file system process is killed (which
ends every call waiting on it with an error) and the mount detached, so that removing the
session's folder afterwards cannot wait on it.
"""

import os
import signal
import subprocess
import unittest

import harness

PASSTHROUGH = os.path.join(harness.BUILD_DIR, "bin", "qv_fuse_passthrough")


def mounted(mount_point):
    with open("/proc/self/mountinfo") as f:
        return any(line.split()[4] == mount_point for line in f)


class StoppableMount:
    def __init__(self, source, mount_point, read_delay_us=0):
        self.source = os.path.abspath(source)
        self.mount_point = os.path.abspath(mount_point)
        self.read_delay_us = read_delay_us
        self._process = None
        self._log = None

    def __enter__(self):
        if not os.path.exists("/dev/fuse"):
            raise unittest.SkipTest("this system has no /dev/fuse")
        os.makedirs(self.source, exist_ok=True)
        os.makedirs(self.mount_point, exist_ok=True)
        self._log = open(self.mount_point + ".log", "wb")
        env = dict(os.environ, QV_FUSE_READ_DELAY_US=str(self.read_delay_us))
        self._process = subprocess.Popen([PASSTHROUGH, self.source, self.mount_point], env=env,
                                         stdout=self._log, stderr=subprocess.STDOUT)
        try:
            harness.wait_until(lambda: mounted(self.mount_point) or self._process.poll() is not None,
                               harness.START_TIMEOUT, "the test file system's mount")
            if not mounted(self.mount_point):
                raise harness.HarnessError("the test file system could not mount: " +
                                           open(self.mount_point + ".log").read())
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def stop(self):
        self._process.send_signal(signal.SIGSTOP)

    def resume(self):
        self._process.send_signal(signal.SIGCONT)

    def close(self):
        if self._process is not None and self._process.poll() is None:
            self._process.kill()  # delivered to a stopped process too
            self._process.wait()
        if mounted(self.mount_point):
            try:
                unmounted = subprocess.run(["fusermount3", "-u", "-z", self.mount_point],
                                           stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL).returncode == 0
            except FileNotFoundError:
                unmounted = False
            if not unmounted:
                subprocess.run(["umount", "-l", self.mount_point], check=True)
        if self._log is not None:
            self._log.close()
