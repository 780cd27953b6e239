#!/usr/bin/env python3
"""zv rm of a project with many repositories below it.

Makes one project whose folder holds `--count` nested clones (as CMake's
`_deps` or vendored checkouts do), each with an untracked file so that
every one is a reason to refuse, then times, in interleaved rounds,
`zv rm p --yes --offline` (all checks run, nothing is removed) with each
program given. With `--online` the clones come from a bare repository
outside the project and its remote is asked too (`zv rm p --yes`). Prints
the median wall times.

    bench/rm.py path/to/zv [path/to/other-zv ...] [--count 30] [--rounds 5] [--online]
"""
import argparse
import os
import pathlib
import statistics
import subprocess
import tempfile
import time

ENV = {"GIT_AUTHOR_NAME": "b", "GIT_AUTHOR_EMAIL": "b@b", "GIT_COMMITTER_NAME": "b",
       "GIT_COMMITTER_EMAIL": "b@b", "PATH": "/usr/bin:/bin", "GIT_CONFIG_NOSYSTEM": "1"}


def git(cwd, *args):
    subprocess.run(["git", "-c", "init.defaultBranch=main", *args], cwd=cwd, check=True,
                   env=dict(os.environ, **ENV), capture_output=True)


def space(root, count, online):
    home, sp = root / "home", root / "space"
    (sp / "_home").mkdir(parents=True)
    home.mkdir()
    (home / ".nookery.yaml").write_text("spacelocation: %s/\n" % sp)
    (sp / ".nookery.yaml").write_text('a: ""\nb: 0\nOpen: []\n')
    p = sp / "_home" / "p"
    git(sp / "_home", "init", "-q", "p")
    (p / "f").write_text("x\n")
    git(p, "add", ".")
    git(p, "commit", "-qm", "one")
    source = p
    if online:
        git(root, "clone", "-q", "--bare", str(p), "origin.git")
        source = root / "origin.git"
    for i in range(count):
        d = p / "deps" / ("d%03d" % i)
        d.parent.mkdir(exist_ok=True)
        git(d.parent, "clone", "-q", str(source), d.name)
        (d / "untracked").write_text("x\n")
    return dict(os.environ, **ENV, HOME=str(home))


def time_rm(zv, env, online):
    t0 = time.monotonic()
    words = ["rm", "p", "--yes"] + ([] if online else ["--offline"])
    r = subprocess.run([zv, *words], env=env, capture_output=True)
    took = time.monotonic() - t0
    assert r.returncode == 1, r.stdout.decode()[-2000:]
    return took


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zv", nargs="+")
    ap.add_argument("--count", type=int, default=30)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--online", action="store_true")
    a = ap.parse_args()
    zvs = [str(pathlib.Path(z).resolve()) for z in a.zv]
    with tempfile.TemporaryDirectory(prefix="zv-bench-rm-") as tmp:
        env = space(pathlib.Path(tmp), a.count, a.online)
        times = {z: [] for z in zvs}
        for _ in range(a.rounds):
            for z in zvs:
                times[z].append(time_rm(z, env, a.online))
        for z in zvs:
            print("%s: median %.3f s over %d rounds, %d repositories below the project"
                  % (z, statistics.median(times[z]), a.rounds, a.count))


if __name__ == "__main__":
    main()
