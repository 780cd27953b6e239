#!/usr/bin/env python3
"""zv fetch and zv pull over many projects, beside git itself.

Makes a space of 200 projects (clones of one small repository), each with
a bare remote of its own, and times in interleaved rounds, first with the
remotes as local paths, then through a `git daemon` the benchmark starts
on 127.0.0.1 (and stops):

  - `zv fetch` and `zv pull` with `fetchjobs` set to the number of children,
    and at their defaults;
  - the floor: `xargs -P<children> git fetch` (and `git pull --ff-only`)
    over the same folders;
  - `gita fetch` / `gita pull` and `vcs custom --args fetch` / `vcs pull`,
    when installed (each at its defaults; a missing one is said and skipped).

Nothing is new upstream between rounds: what is timed is the morning's
"anything new?" over projects that are mostly up to date. With --news,
every remote gets a new commit before each round (untimed), so that each
fetch and pull brings something.

Prints the median wall times of each and the ratio to the floor.

    bench/sync.py path/to/zv [--count 200] [--rounds 5] [--jobs 8] [--news]
"""
import argparse
import os
import pathlib
import shutil
import socket
import statistics
import subprocess
import tempfile
import time

from seedgit import ENV, git, bare_seed



def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Daemon:
    """A `git daemon` serving the remotes on 127.0.0.1, ended by its own id."""

    def __init__(self, base):
        self.port = free_port()
        self.proc = subprocess.Popen(
            ["git", "daemon", "--reuseaddr", "--export-all", "--max-connections=64",
             "--base-path=%s" % base, "--listen=127.0.0.1", "--port=%d" % self.port, str(base)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.1).close()
                return
            except OSError:
                time.sleep(0.05)
        raise SystemExit("git daemon did not start")

    def url(self, name):
        return "git://127.0.0.1:%d/%s" % (self.port, name)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def make_space(root, count, jobs):
    home, sp = root / "home", root / "space"
    (sp / "_home").mkdir(parents=True)
    home.mkdir()
    (home / ".gitconfig").write_text("[user]\n\tname = b\n\temail = b@b\n")
    bare_seed(root)
    (root / "remotes").mkdir()
    folders = []
    for i in range(count):
        name = "p%04d" % i
        shutil.copytree(root / "seed.git", root / "remotes" / (name + ".git"))
        git(sp / "_home", "clone", "-q", str(root / "remotes" / (name + ".git")), name)
        folders.append(sp / "_home" / name)
    (sp / ".nookery.yaml").write_text('a: ""\nb: 0\nOpen: []\n')
    env = dict(os.environ, HOME=str(home), PATH="/usr/bin:/bin", GIT_CONFIG_NOSYSTEM="1")
    return env, home, sp, folders


def zv_config(home, sp, jobs):
    text = "spacelocation: %s/\n" % sp
    if jobs:
        text += "fetchjobs: %d\n" % jobs
    (home / ".nookery.yaml").write_text(text)


def timed(argv, env, cwd=None, stdin=None):
    t = time.monotonic()
    p = subprocess.run(argv, env=env, cwd=cwd, input=stdin, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    took = time.monotonic() - t
    if p.returncode != 0:
        print("  (%s exited with %d)" % (" ".join(argv[:3]), p.returncode))
    return took


def peers(venv_bin):
    found = {}
    for tool in ("gita", "vcs"):
        path = shutil.which(tool) or (venv_bin and shutil.which(tool, path=venv_bin))
        if path:
            found[tool] = path
        else:
            print("%s is not installed: left out" % tool)
    return found


def news(root, folders):
    """A new commit on every remote, from a scratch clone of each."""
    scratch = root / "scratch"
    for f in folders:
        bare = root / "remotes" / (f.name + ".git")
        shutil.rmtree(scratch, ignore_errors=True)
        git(root, "clone", "-q", str(bare), "scratch")
        (scratch / "n").write_text(str(time.monotonic()))
        git(scratch, "add", "n")
        git(scratch, "commit", "-qm", "n")
        git(scratch, "push", "-q")


def bench(zv, root, env, home, sp, folders, jobs, rounds, found, with_news, label):
    listing = "\n".join(str(f) for f in folders).encode()
    xargs = ["xargs", "-P%d" % jobs, "-I{}", "git", "-C", "{}"]
    runs = {
        "zv fetch (fetchjobs %d)" % jobs: ("zv", jobs, [zv, "fetch"], None),
        "zv fetch (default)": ("zv", 0, [zv, "fetch"], None),
        "floor: xargs -P%d git fetch" % jobs: ("", 0, xargs + ["fetch", "-q"], listing),
        "zv pull (fetchjobs %d)" % jobs: ("zv", jobs, [zv, "pull"], None),
        "zv pull (default)": ("zv", 0, [zv, "pull"], None),
        "floor: xargs -P%d git pull" % jobs: ("", 0, xargs + ["pull", "-q", "--ff-only"], listing),
    }
    if "gita" in found:
        runs["gita fetch"] = ("", 0, [found["gita"], "fetch"], None)
        runs["gita pull"] = ("", 0, [found["gita"], "pull"], None)
    if "vcs" in found:
        runs["vcs custom --args fetch"] = ("", 0, [found["vcs"], "custom", "--git", "--args",
                                                   "fetch"], None)
        runs["vcs pull"] = ("", 0, [found["vcs"], "pull"], None)
    times = {k: [] for k in runs}
    for _ in range(rounds):
        for k, (kind, j, argv, stdin) in runs.items():
            if with_news:
                news(root, folders)
            if kind == "zv":
                zv_config(home, sp, j)
            times[k].append(timed(argv, env, cwd=str(sp / "_home"), stdin=stdin))
    print("%d projects, %s, %d children, medians of %d%s:" % (
        len(folders), label, jobs, rounds, ", something new each time" if with_news else ""))
    for k, ts in times.items():
        floor_key = "floor: xargs -P%d git %s" % (jobs, "pull" if "pull" in k else "fetch")
        floor = statistics.median(times[floor_key])
        m = statistics.median(ts)
        print("  %-32s %7.3f s  %5.2fx floor" % (k, m, m / floor))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zv")
    ap.add_argument("--count", type=int, default=200)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--jobs", type=int, default=8)
    ap.add_argument("--news", action="store_true")
    ap.add_argument("--venv", default="", help="a venv's bin folder holding gita or vcs")
    a = ap.parse_args()
    zv = str(pathlib.Path(a.zv).resolve())
    found = peers(a.venv)
    with tempfile.TemporaryDirectory(prefix="zv-sync-") as d:
        root = pathlib.Path(d)
        env, home, sp, folders = make_space(root, a.count, a.jobs)
        if "gita" in found:
            subprocess.run([found["gita"], "add", *map(str, folders)], env=env,
                           capture_output=True)
        bench(zv, root, env, home, sp, folders, a.jobs, a.rounds, found, a.news, "local remotes")
        daemon = Daemon(root / "remotes")
        try:
            for f in folders:
                git(f, "remote", "set-url", "origin", daemon.url(f.name + ".git"))
            bench(zv, root, env, home, sp, folders, a.jobs, a.rounds, found, a.news,
                  "through git daemon")
        finally:
            daemon.stop()


if __name__ == "__main__":
    main()
