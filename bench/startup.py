#!/usr/bin/env python3
"""Start-up benchmark: the time from starting a program to its main window being visible, for the
real program on the sample database and for a bare toolkit program with the same widgets
(bench_bare_window), both under one Xvfb display with the openbox window manager, started in
turns (the order within a turn alternates) after a warm-up of each. The window is watched from
outside the programs, the same way for both (bench_startup_watch).

    startup.py BUILD_DIR [RUNS]

The last lines are "startup_ms: X", "startup_bare_ms: X" and "startup_ratio: X" (medians)."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TITLE = "Quelvar ADO"
BARE_TITLE = "Bare window"


def start_display(env):
    """Starts Xvfb on a display it chooses and openbox on it; returns both processes."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
         "-dpi", "96", "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 20
    with os.fdopen(read_end, "rb", buffering=0) as pipe:
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or xvfb.poll() is not None:
                xvfb.kill()
                raise RuntimeError("Xvfb did not report its display")
            chunk = pipe.read(16)
            if not chunk:
                break
            number += chunk
    env["DISPLAY"] = ":" + number.decode().strip()
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while True:
        check = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env,
                               capture_output=True, text=True)
        if "window id" in check.stdout:
            break
        if time.monotonic() > deadline or wm.poll() is not None:
            raise RuntimeError("openbox did not start managing the display")
        time.sleep(0.05)
    return xvfb, wm


def measure(watch, title, program, env):
    """Milliseconds from starting the program to its window being visible."""
    done = subprocess.run([watch, title, program], env=env, capture_output=True, text=True,
                          timeout=60)
    if done.returncode != 0:
        raise RuntimeError(f"{os.path.basename(program)}: {done.stderr.strip()}")
    return float(done.stdout.strip())


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build-bench")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    watch = os.path.join(build, "bin", "bench_startup_watch")
    real = os.path.join(build, "bin", "quelvar")
    bare = os.path.join(build, "bin", "bench_bare_window")
    folder = tempfile.mkdtemp(prefix="qv-startup-")
    env = {key: value for key, value in os.environ.items()
           if key not in ("QT_QPA_PLATFORM", "QUELVAR_SHOW", "WAYLAND_DISPLAY", "DISPLAY")}
    env["XDG_RUNTIME_DIR"] = os.path.join(folder, "run")
    os.mkdir(env["XDG_RUNTIME_DIR"], 0o700)
    env["QUELVAR_DRIVE_C"] = os.path.join(folder, "drive_c")
    processes = []
    try:
        subprocess.run([os.path.join(ROOT, "scripts", "quelvar-sample-db"), "--default-place"],
                       env=env, check=True, capture_output=True)
        processes = list(start_display(env))
        sides = [(TITLE, real), (BARE_TITLE, bare)]
        for title, program in sides * 2:  # warm-up: libraries and fonts into the page cache
            measure(watch, title, program, env)
        times = {real: [], bare: []}
        for turn in range(runs):
            for title, program in (sides if turn % 2 == 0 else sides[::-1]):
                times[program].append(measure(watch, title, program, env))
        ours = statistics.median(times[real])
        theirs = statistics.median(times[bare])
        print("program ms:", " ".join(f"{t:.1f}" for t in times[real]))
        print("bare ms:   ", " ".join(f"{t:.1f}" for t in times[bare]))
        print(f"startup_ms: {ours:.1f}")
        print(f"startup_bare_ms: {theirs:.1f}")
        print(f"startup_ratio: {ours / theirs:.3f}")
    finally:
        for process in reversed(processes):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
