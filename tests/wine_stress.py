#!/usr/bin/python3
"""Stress of the Windows build's output under Wine: runs a few listing cases
of the end-to-end tests over and over, from several threads at once (with
more threads of load beside them), in the test harness's Wine session, and
counts the runs whose standard output came back empty or wrong.

Every run goes through outcheck.exe (tests/e2e/helpers/outcheck.c), which
gives the tool files of its own for its output and records what it wrote
and how it ended, then passes the output on: a loss is then either the
tool's (the record is empty too) or Wine's (the record holds the text and
the run's standard output on Linux does not). With --direct the tool runs
as the tests run it, its output straight into a file on Linux.

  tests/wine_stress.py [--runs N] [--threads N] [--load N] [--round N]
                       [--pause S] [--direct] [--as-before] [build-mingw]

--pause S waits a random time of up to S seconds without a run after every
round of --round runs (200): a Wine session that does not persist ends
some seconds after its last run (12 s or so, in steps), and a pause of up
to 15 s lets the next round start in each step of that, or after it;
--as-before starts the session as the harness did before it kept it
(wineserver -p after wineboot, which does not take).
Exits 1 when any run lost its output.
"""
import argparse
import os
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE / "e2e"))

import conftest  # noqa: E402  (the harness's Wine session and paths)

TAGS = {"go": ["demo", "web", "notes.txt", "x.LNK"], "web": ["demo", "web", "x.LNK", "solo"],
        "solo": ["only"]}
# Cases of tests/e2e/test_listings.py: arguments, and whether standard
# output must not be empty.
CASES = [("tag", "ls", "go", "web"), ("tag", "ls", "solo"), ("ls", "demo"), ("tag", "ls")]


class OldSession(conftest.WineSession):
    """The session as the harness made it before: the server is told to
    persist only after wineboot, when it is already running, which it
    refuses, so it ends some seconds after the last run."""

    def start(self):
        subprocess.run(["wineboot", "-i"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=300)
        subprocess.run(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def lost(self):
        return False

    def stop(self):
        for how in ("-k", "-w"):
            subprocess.run(["wineserver", how], env=self.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def make_space(root, session):
    """A space with tags and projects, configured in the session's profile."""
    ws = root / "ws"
    (ws / "_home" / "demo").mkdir(parents=True)
    (ws / "_home" / "only").mkdir()
    for tag, names in TAGS.items():
        (ws / tag).mkdir()
        for n in names:
            (ws / tag / (n if "." in n else n + ".lnk")).write_text(n)
    (ws / ".nookery.yaml").write_text(conftest.EMPTY_SPACE_FILE)
    location = "Z:" + str(ws).replace("/", "\\") + "\\"
    (session.profile / ".nookery.yaml").write_text(
        'spacelocation: "%s"\n' % location.replace("\\", "\\\\"))


def winpath(p):
    return "Z:" + str(p).replace("/", "\\")


def run_once(session, build, work, args, direct):
    """(status, standard output, standard error, record or None)."""
    out, err, record = work / "out", work / "err", work / "record"
    if record.exists():
        record.unlink()
    if direct:
        argv = ["wine", str(build / "zv.exe"), *args]
    else:
        cmdline = subprocess.list2cmdline([winpath(build / "zv.exe"), *args])
        argv = ["wine", str(build / "outcheck.exe"), winpath(record), cmdline]
    with open(out, "wb") as fo, open(err, "wb") as fe:
        p = subprocess.run(argv, env=session.env, cwd=work, stdin=subprocess.DEVNULL, stdout=fo,
                           stderr=fe, timeout=120)
    rec = record.read_bytes() if record.exists() else None
    return p.returncode, out.read_bytes(), err.read_bytes(), rec


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default=str(conftest.WINE_BIN.parent))
    ap.add_argument("--runs", type=int, default=3000)
    ap.add_argument("--threads", type=int, default=4)
    ap.add_argument("--load", type=int, default=4, help="threads that run `wine cmd /c` beside")
    ap.add_argument("--round", type=int, default=200)
    ap.add_argument("--pause", type=float, default=0)
    ap.add_argument("--direct", action="store_true")
    ap.add_argument("--as-before", action="store_true")
    a = ap.parse_args()
    build = pathlib.Path(a.build).resolve()

    session = (OldSession if a.as_before else conftest.WineSession)()
    root = pathlib.Path(tempfile.mkdtemp(prefix="zv-stress-"))
    make_space(root, session)

    # What each case prints when all goes well: the first run's output,
    # checked again at the end against a quiet run.
    expected = {}
    for args in CASES:
        rc, out, err, _ = run_once(session, build, root, args, True)
        assert rc == 0 and out, (args, rc, out, err)
        expected[args] = out

    lock = threading.Lock()
    done = [0]
    lost = []  # (case, status, out, err, record)
    stop = threading.Event()

    def take(limit):
        with lock:
            if done[0] >= limit:
                return None
            i = done[0]
            done[0] += 1
            return i

    def worker(n, limit):
        work = root / ("w%d" % n)
        work.mkdir(exist_ok=True)
        while True:
            i = take(limit)
            if i is None:
                return
            args = CASES[i % len(CASES)]
            rc, out, err, rec = run_once(session, build, work, args, a.direct)
            if rc != 0 or out != expected[args]:
                with lock:
                    lost.append((args, rc, out, err, rec))
                print("run %d: %s: status %d out %r err %r record %r" % (i, " ".join(args), rc, out[:40], err[-200:], rec and rec[:60]), file=sys.stderr, flush=True)

    def load(n):
        while not stop.is_set():
            subprocess.run(["wine", "cmd", "/c", "echo", "load"], env=session.env,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=120)

    started = time.monotonic()
    # In rounds, with a pause between them: nothing of ours runs in Wine
    # while it lasts.
    while done[0] < a.runs:
        if a.pause and done[0]:
            time.sleep(random.uniform(0, a.pause))
        limit = min(a.runs, done[0] + (a.round if a.pause else a.runs))
        stop.clear()
        loaders = [threading.Thread(target=load, args=(n,)) for n in range(a.load)]
        workers = [threading.Thread(target=worker, args=(n, limit)) for n in range(a.threads)]
        for t in loaders + workers:
            t.start()
        for t in workers:
            t.join()
        stop.set()
        for t in loaders:
            t.join()
    took = time.monotonic() - started
    ended = session.lost()

    session.close()
    shutil.rmtree(root, ignore_errors=True)
    kinds = {}
    for args, rc, out, err, rec in lost:
        if a.direct:
            side = "run directly, no record: status %d" % rc
        elif rec is None and b"cannot start" in err:
            side = "Wine did not start the tool for outcheck: " + err.decode(errors="replace").strip()
        elif rec is None:
            side = "Wine ended outcheck itself (no record): status %d" % rc
        elif rec.split(b"\n", 1)[1] == expected[args]:
            side = "the tool wrote it all and Wine lost it on the way out"
        else:
            side = "the tool wrote %r" % rec[:80]
        kinds[side] = kinds.get(side, 0) + 1
        print("  %s: status %d out %r err %r; %s" % (" ".join(args), rc, out[:80], err[-300:], side))
    print("%d runs (%s, %d threads, %d load threads, pause up to %gs after each %d, session %s) "
          "in %.0f s: %d wrong, %d with empty output" % (
              a.runs, "direct" if a.direct else "through outcheck", a.threads, a.load, a.pause,
              a.round, "as before" if a.as_before else "kept", took, len(lost),
              sum(1 for l in lost if not l[2])))
    for side, n in sorted(kinds.items()):
        print("  %d: %s" % (n, side))
    if not a.as_before:
        print("the session %s" % ("ended during the run" if ended else "lasted the whole run"))
    return 1 if lost else 0


if __name__ == "__main__":
    sys.exit(main())
