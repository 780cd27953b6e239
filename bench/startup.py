#!/usr/bin/env python3
"""Start-up cost of the tool against a plain C program.

Runs `zv hello` (a command that only prints) with a configured space, and a
C program that reads the same two configuration files, interleaved, and
reports the median wall time of each, their ratio, and the peak resident
memory of the tool.

    bench/startup.py path/to/zv [runs]
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent


def spawn_and_wait(argv, env):
    """Wall time of one run, in seconds."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    try:
        t0 = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, env,
                             file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1)])
        _, status = os.waitpid(pid, 0)
        t1 = time.perf_counter()
    finally:
        os.close(devnull)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit("%s failed with status %d" % (argv[0], status))
    return t1 - t0


def peak_rss(launcher, argv, env):
    p = subprocess.run([str(launcher), *argv], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, check=True)
    return int(p.stderr.split()[-1])


def main():
    zv = str(pathlib.Path(sys.argv[1]).resolve())
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 400
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="zv-bench-"))
    try:
        baseline = tmp / "baseline"
        launcher = tmp / "peakrss"
        for exe, src in ((baseline, "baseline.c"), (launcher, "peakrss.c")):
            subprocess.run([os.environ.get("CC", "cc"), "-O2", "-o", str(exe), str(HERE / src)],
                           check=True)
        home, space = tmp / "home", tmp / "space"
        home.mkdir()
        space.mkdir()
        (home / ".nookery.yaml").write_text("spacelocation: %s/\n" % space)
        (space / ".nookery.yaml").write_text(
            'a: ""\nb: 0\nOpen:\n- Name: demo\n  Method: idea\n')
        env = {"HOME": str(home), "PATH": "/usr/bin:/bin"}

        for _ in range(20):  # warm the caches
            spawn_and_wait([zv, "hello"], env)
            spawn_and_wait([str(baseline)], env)
        tool, base = [], []
        for _ in range(runs):
            tool.append(spawn_and_wait([zv, "hello"], env))
            base.append(spawn_and_wait([str(baseline)], env))
        rss = max(peak_rss(launcher, [zv, "hello"], env) for _ in range(20))
        base_rss = max(peak_rss(launcher, [str(baseline)], env) for _ in range(20))
        mt, mb = statistics.median(tool), statistics.median(base)
        print("runs each:          %d" % runs)
        print("zv hello, median:   %.3f ms" % (mt * 1e3))
        print("C baseline, median: %.3f ms" % (mb * 1e3))
        print("ratio:              %.2f  (goal: at most 1.20)" % (mt / mb))
        print("zv peak RSS:        %.2f MB  (goal: under 4 MB)" % (rss / 1024))
        print("C baseline peak RSS: %.2f MB" % (base_rss / 1024))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
