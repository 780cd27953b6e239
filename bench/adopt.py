#!/usr/bin/env python3
"""zv adopt of many checkouts, on one volume or across two.

Makes one small repository with git, copies it COUNT times into a folder of
checkouts (some a few levels down, beside a hidden folder holding more that
must be passed over), then times, in rounds, `zv adopt <folder> --tag t
--yes` into an empty space on the same volume: the walk, every check, the
renames, a shortcut for each and its tag. Prints the median wall time
against the goal of 2 s for 1,000.

With `--across DIR` (a folder on another file system than the temporary
folder, such as /dev/shm), the checkouts are made there and copied into the
space on the temporary folder's file system, and `cp -a` then `rm -r` of
the same trees to the same place is timed beside it: the goal is within 2x.
Another build of zv given with --before is timed in the same rounds.

    bench/adopt.py path/to/zv [--before path/to/other/zv] [--count 1000] [--rounds 3]
                   [--across DIR]
"""
import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import tempfile
import time

from seedgit import ENV, git, seed

GOAL_S = 2.0


def checkouts(root, s, count, rnd):
    src = root / ("src-%d" % rnd)
    for i in range(count):
        # A tenth of them three folders down.
        place = src / ("g%d/h/i" % (i % 10)) if i % 10 == 0 else src
        shutil.copytree(s, place / ("p%04d" % i), symlinks=True)
    shutil.copytree(s, src / ".hidden" / "skipped", symlinks=True)
    return src


def time_adopt(zv, root, src, rnd):
    home, sp = root / ("home-%d" % rnd), root / ("space-%d" % rnd)
    (sp / "_home").mkdir(parents=True)
    home.mkdir()
    (home / ".nookery.yaml").write_text("spacelocation: %s/\n" % sp)
    (sp / ".nookery.yaml").write_text('a: ""\nb: 0\nOpen: []\n')
    env = dict(os.environ, **ENV, HOME=str(home))
    t0 = time.monotonic()
    r = subprocess.run([zv, "adopt", str(src), "--tag", "t", "--yes"], env=env,
                       stdin=subprocess.DEVNULL, capture_output=True)
    took = time.monotonic() - t0
    assert r.returncode == 0, r.stdout.decode()[-2000:]
    moved = sum(1 for _ in (sp / "_home").iterdir())
    assert moved == len(list((sp / "t").iterdir())), "a tag is missing"
    shutil.rmtree(sp)
    shutil.rmtree(src)
    return took, moved


def time_copy(root, src, rnd):
    """`cp -a` of the checkouts into a folder beside the space, then `rm -r`
    of the source: what a copy and removal costs without any check."""
    to = root / ("cp-%d" % rnd)
    to.mkdir()
    t0 = time.monotonic()
    subprocess.run(["cp", "-a", *[str(e) for e in src.iterdir()], str(to)], check=True)
    subprocess.run(["rm", "-r", str(src)], check=True)
    took = time.monotonic() - t0
    shutil.rmtree(to)
    return took


def across(zv, root, far, s, a):
    if os.stat(far).st_dev == os.stat(root).st_dev:
        raise SystemExit("%s is on the same file system as %s" % (far, root))
    with tempfile.TemporaryDirectory(prefix="zv-bench-adopt-", dir=far) as other:
        other = pathlib.Path(other)
        times, copies, earlier = [], [], []
        for rnd in range(a.rounds):
            src = checkouts(other, s, a.count, rnd)
            took, moved = time_adopt(zv, root, src, rnd)
            assert moved == a.count, moved
            times.append(took)
            if a.before:
                shutil.rmtree(root / ("home-%d" % rnd))
                took, moved = time_adopt(a.before, root, checkouts(other, s, a.count, rnd), rnd)
                assert moved == a.count, moved
                earlier.append(took)
            copies.append(time_copy(root, checkouts(other, s, a.count, rnd), rnd))
        t, c = statistics.median(times), statistics.median(copies)
        print("adopt of %d checkouts across volumes: %.2f s (%.2f-%.2f); cp -a then rm -r: %.2f s "
              "(%.2f-%.2f); %.2fx (medians of %d; goal 2x)"
              % (a.count, t, min(times), max(times), c, min(copies), max(copies), t / c, a.rounds))
        if earlier:
            b = statistics.median(earlier)
            print("  before: %.2f s (%.2f-%.2f), %.2fx cp -a then rm -r"
                  % (b, min(earlier), max(earlier), b / c))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zv")
    ap.add_argument("--count", type=int, default=1000)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--across", help="a folder on another file system")
    ap.add_argument("--before", help="another zv, timed beside it (with --across)")
    a = ap.parse_args()
    zv = str(pathlib.Path(a.zv).resolve())
    if a.before:
        a.before = str(pathlib.Path(a.before).resolve())
    with tempfile.TemporaryDirectory(prefix="zv-bench-adopt-") as tmp:
        root = pathlib.Path(tmp)
        s = seed(root)
        if a.across:
            across(zv, root, a.across, s, a)
            return
        times = []
        for rnd in range(a.rounds):
            src = checkouts(root, s, a.count, rnd)
            took, moved = time_adopt(zv, root, src, rnd)
            assert moved == a.count, moved
            times.append(took)
        t = statistics.median(times)
        print("adopt of %d checkouts on one volume: %.2f s (median of %d; goal %.1f s for 1,000)"
              % (a.count, t, a.rounds, GOAL_S))


if __name__ == "__main__":
    main()
