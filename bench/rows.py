#!/usr/bin/env python3
"""Large-table benchmarks, the program started on generated Shippers tables and watched from outside
under one Xvfb display with openbox (bench_startup_watch), each side by side with a peer, the
programs started in turns (the order within a turn alternating) after a warm-up of each; the
first-rows pairs run twenty turns for each turn of the others (140 of them by default):

 - first_rows_1k_ratio, first_rows_1m_ratio, first_rows_5m_ratio and first_rows_10m_ratio:
   start to the grid's first rows painted (read back from the screen) at 1,000, 1,000,000,
   5,000,000 and 10,000,000 rows, over the same for a bare toolkit table view over a lazily
   fetching query model on the same file (bench_lazy_view);
 - all_rows_1m_ratio and all_rows_10m_ratio: start until the program reports that it holds every
   row (it appends a line to the file QUELVAR_REPORT_ALL_ROWS names) at 1,000,000 and 10,000,000
   rows, over a bare process that steps through every row and copies every column into memory
   (bench_bare_fetch);
 - rss_per_row_1m_ratio, rss_per_row_ratio (5,000,000 rows) and rss_per_row_10m_ratio: the
   program's peak resident memory, once it holds every row and shows its window, above the same
   at a 1,000-row start, per row, over the rows' payload (8 bytes per integer, the byte length of
   each text);
 - rss_blobs_ratio: the same over a table of 200,000 rows of which every hundredth holds a blob
   of 1 MiB in a fourth column (2,000 blobs, about 2.1 GB of payload);
 - worst_freeze_10m_ms and worst_freeze_20m_ms (and freeze_<case>_10m_ms, freeze_<case>_20m_ms):
   the longest stretch without a paint of the grid while the rows of the 10,000,000-row and
   20,000,000-row tables arrive, and while Ctrl+End, Last, RecordCount, Refresh, a post and a
   delete are done as they arrive, in one process on the offscreen platform (bench_freeze:
   medians of the runs, the worst case's median);
 - long_text_key_ms: a key press in the grid until it has repainted, a 200 MB text in the
   current row (bench_freeze --long-text: the median of 4 presses a run).

The tables are generated once per run in a temporary folder (about 4 GB), which is removed at
the end; with --tables DIR they are kept in DIR instead, made there only where missing, so that
later runs reuse them. --first-rows-only times the first-rows pairs alone (and makes only their
tables).

    rows.py [--tables DIR] [--first-rows-only] BUILD_DIR [RUNS]

The last lines are the "name: value" figures (medians)."""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from startup import start_display

TITLE = "Quelvar ADO"
LAZY_TITLE = "Lazy view"
PLACE = os.path.join("Arquivos de programas", "Microsoft Visual Studio", "VB98", "NWIND.MDB")
SIZES = (1000, 1_000_000, 5_000_000, 10_000_000)
FIRST_ROWS_SIZES = ("1k", "1m", "5m", "10m")
FIRST_ROWS_TURNS = 20  # turns of the first-rows pairs for each turn of the others
FREEZE_ROWS = 20_000_000  # made for the freeze alone
BLOBS = "blobs"  # the table with large blobs: rows, every how many rows a blob, its bytes
BLOB_TABLE = (200_000, 100, 1024 * 1024)


def watch(bin_dir, env, args, program):
    """The watcher's output (milliseconds, and with --peak the peak resident KiB) as numbers."""
    done = subprocess.run([os.path.join(bin_dir, "bench_startup_watch"), *args, *program],
                          env=env, capture_output=True, text=True, timeout=120)
    if done.returncode != 0:
        raise RuntimeError(f"{os.path.basename(program[0])}: {done.stderr.strip()}")
    return [float(field) for field in done.stdout.split()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tables", help="keep the generated tables in this folder, and reuse them")
    parser.add_argument("--first-rows-only", action="store_true",
                        help="only the first-rows pairs")
    parser.add_argument("build", nargs="?",
                        default=os.path.join(os.path.dirname(__file__), "..", "build-bench"))
    parser.add_argument("runs", nargs="?", type=int, default=7)
    options = parser.parse_args()
    build, runs, only_first = options.build, options.runs, options.first_rows_only
    bin_dir = os.path.join(build, "bin")
    real = os.path.join(bin_dir, "quelvar")
    folder = tempfile.mkdtemp(prefix="qv-rows-")
    tables = os.path.abspath(options.tables) if options.tables else folder
    base_env = {key: value for key, value in os.environ.items()
                if key not in ("QT_QPA_PLATFORM", "QUELVAR_SHOW", "WAYLAND_DISPLAY", "DISPLAY",
                               "QUELVAR_REPORT_ALL_ROWS")}
    base_env["XDG_RUNTIME_DIR"] = os.path.join(folder, "run")
    os.mkdir(base_env["XDG_RUNTIME_DIR"], 0o700)
    report = os.path.join(folder, "all-rows.txt")
    processes = []
    try:
        files = {}
        payload = {}
        blob_rows, blob_every, blob_bytes = BLOB_TABLE
        for rows in (SIZES if only_first else (*SIZES, FREEZE_ROWS, BLOBS)):
            drive = os.path.join(tables, f"drive_c_{rows}")
            files[rows] = os.path.join(drive, PLACE)
            made_file = os.path.join(drive, "payload")  # written once the table is whole
            if os.path.exists(made_file):
                with open(made_file) as made:
                    payload[rows] = int(made.read())
                continue
            os.makedirs(os.path.dirname(files[rows]), exist_ok=True)
            if os.path.exists(files[rows]):
                os.remove(files[rows])  # left by a run that stopped while making it
            made = subprocess.run([os.path.join(bin_dir, "bench_make_shippers"), files[rows],
                                   *([str(blob_rows), "--blobs", str(blob_every), str(blob_bytes)]
                                     if rows == BLOBS else [str(rows)])],
                                  check=True, capture_output=True, text=True)
            payload[rows] = int(made.stdout.strip())
            with open(made_file, "w") as made:
                made.write(str(payload[rows]))
        processes = list(start_display(base_env))

        def env_for(rows):
            env = dict(base_env)
            env["QUELVAR_DRIVE_C"] = os.path.join(tables, f"drive_c_{rows}")
            env["QUELVAR_REPORT_ALL_ROWS"] = report
            return env

        def fresh_report():
            if os.path.exists(report):
                os.remove(report)

        # Each measurement: a name and what it runs; the turns interleave them.
        def first_rows_ours(rows):
            return lambda: watch(bin_dir, env_for(rows), ["--painted", TITLE], [real])[0]

        def first_rows_lazy(rows):
            return lambda: watch(bin_dir, env_for(rows), ["--painted", LAZY_TITLE],
                                 [os.path.join(bin_dir, "bench_lazy_view"), files[rows]])[0]

        def all_rows_ours(rows):
            def run():
                fresh_report()
                return watch(bin_dir, env_for(rows), ["--file", report, "-"], [real])[0]
            return run

        def all_rows_bare(rows):
            def run():
                fresh_report()
                return watch(bin_dir, env_for(rows), ["--file", report, "-"],
                             [os.path.join(bin_dir, "bench_bare_fetch"), files[rows]])[0]
            return run

        def peak(rows):
            def run():
                fresh_report()
                return watch(bin_dir, env_for(rows), ["--file", report, "--peak", TITLE],
                             [real])[1]
            return run

        pairs = [
            ("first_rows_1k", first_rows_ours(1000), first_rows_lazy(1000)),
            ("first_rows_1m", first_rows_ours(1_000_000), first_rows_lazy(1_000_000)),
            ("first_rows_5m", first_rows_ours(5_000_000), first_rows_lazy(5_000_000)),
            ("first_rows_10m", first_rows_ours(10_000_000), first_rows_lazy(10_000_000)),
            ("all_rows_1m", all_rows_ours(1_000_000), all_rows_bare(1_000_000)),
            ("all_rows_10m", all_rows_ours(10_000_000), all_rows_bare(10_000_000)),
        ]
        if only_first:
            pairs = pairs[:len(FIRST_ROWS_SIZES)]
        peak_sizes = () if only_first else (*SIZES, BLOBS)
        peaks = {rows: peak(rows) for rows in peak_sizes}
        for _, ours, theirs in pairs:  # warm-up: libraries, fonts and the files into the cache
            ours()
            theirs()
        for run in peaks.values():
            run()
        times = {name: ([], []) for name, _, _ in pairs}
        peak_kib = {rows: [] for rows in peak_sizes}
        for turn in range(runs * FIRST_ROWS_TURNS):
            # The first-rows pairs take a tenth of a second a start and differ by a few per
            # cent. One start differs from the next by about a tenth (a shared virtual machine),
            # so a median of 35 starts moved by 3 % from run to run; 140 halve that.
            for name, ours, theirs in pairs:
                if name.startswith("first_rows_") or turn < runs:
                    sides = (ours, theirs) if turn % 2 == 0 else (theirs, ours)
                    for side in sides:
                        times[name][0 if side is ours else 1].append(side())
            if turn < runs:
                for rows in (peak_sizes if turn % 2 == 0 else peak_sizes[::-1]):
                    peak_kib[rows].append(peaks[rows]())

        def show(label, values, unit):
            print(f"{label}:", " ".join(f"{v:.1f}" for v in values), unit)

        for size in FIRST_ROWS_SIZES:
            show(f"first rows painted at {size}, program", times[f"first_rows_{size}"][0], "ms")
            show(f"first rows painted at {size}, lazy view", times[f"first_rows_{size}"][1],
                 "ms")
        medians = {name: (statistics.median(a), statistics.median(b))
                   for name, (a, b) in times.items()}

        def first_rows_figures():
            for size in FIRST_ROWS_SIZES:
                ours, lazy = medians[f"first_rows_{size}"]
                print(f"first_rows_{size}_ms: {ours:.1f}")
                print(f"first_rows_{size}_lazy_ms: {lazy:.1f}")
                print(f"first_rows_{size}_ratio: {ours / lazy:.3f}")

        if only_first:
            first_rows_figures()
            return
        for size in ("1m", "10m"):
            show(f"every row held at {size}, program", times[f"all_rows_{size}"][0], "ms")
            show(f"every row held at {size}, bare reader", times[f"all_rows_{size}"][1], "ms")
        for rows in SIZES:
            show(f"peak resident memory at {rows} rows", peak_kib[rows], "KiB")
        show(f"peak resident memory with blobs ({blob_rows} rows, a {blob_bytes}-byte blob in "
             f"every {blob_every}th)", peak_kib[BLOBS], "KiB")
        start_kib = statistics.median(peak_kib[1000])
        per_row = {}
        for rows in (1_000_000, 5_000_000, 10_000_000):
            above = (statistics.median(peak_kib[rows]) - start_kib) * 1024 / (rows - 1000)
            row_payload = (payload[rows] - payload[1000]) / (rows - 1000)
            per_row[rows] = (above, row_payload)
            print(f"resident bytes per row at {rows} rows: {above:.2f} "
                  f"(payload {row_payload:.2f} bytes per row)")
        blobs_above = (statistics.median(peak_kib[BLOBS]) - start_kib) * 1024
        blobs_payload = payload[BLOBS] - payload[1000]
        print(f"resident bytes with blobs: {blobs_above:.0f} (payload {blobs_payload} bytes)")
        first_rows_figures()
        for size in ("1m", "10m"):
            ours, bare = medians[f"all_rows_{size}"]
            print(f"all_rows_{size}_ms: {ours:.1f}")
            print(f"all_rows_{size}_bare_ms: {bare:.1f}")
            print(f"all_rows_{size}_ratio: {ours / bare:.3f}")
        print(f"rss_per_row_1m_ratio: {per_row[1_000_000][0] / per_row[1_000_000][1]:.3f}")
        print(f"rss_per_row_ratio: {per_row[5_000_000][0] / per_row[5_000_000][1]:.3f}")
        print(f"rss_per_row_10m_ratio: {per_row[10_000_000][0] / per_row[10_000_000][1]:.3f}")
        print(f"rss_blobs_ratio: {blobs_above / blobs_payload:.3f}")
        sys.stdout.flush()
        freeze = os.path.join(bin_dir, "bench_freeze")
        for rows, size in ((10_000_000, "10m"), (FREEZE_ROWS, "20m")):
            print(f"freeze at {rows} rows:")
            for line in subprocess.run([freeze, files[rows], str(runs)], env=base_env,
                                       check=True, capture_output=True, text=True,
                                       timeout=3600).stdout.splitlines():
                if line.startswith("freeze_") or line.startswith("worst_freeze_"):
                    name, value = line.split(": ")
                    print(f"{name.replace('_ms', f'_{size}_ms')}: {value}")
                else:
                    print(line)
            sys.stdout.flush()
        print(subprocess.run([freeze, "--long-text", str(runs)], env=base_env, check=True,
                             capture_output=True, text=True, timeout=600).stdout.strip())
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
