#!/usr/bin/env python3
"""How zv spreads its children: each against xargs, path by exact name, and
fetch with the cap of children per host, side by side.

Makes a space of real repositories (each with a local bare remote, and a
second space of many empty project folders), then times in interleaved
rounds and prints the medians:

- `zv each -- git log -1 --format=%h` against `xargs -P<jobs>` running the
  same program in the same folders (jobs: zv's own default);
- `zv path <exact name>` over a space of many projects, for each zv given
  (give the build before the change as the second to compare);
- `zv fetch` over the projects with local remotes at each zv's default
  fetchjobs, beside `xargs -P<the new default>`;
- `zv fetch` over the projects with local remotes (no host: no cap) and,
  where `git daemon` runs, through it (one host: at most 8 at once), at
  fetchjobs 16, for each zv given, beside `xargs -P16 git fetch`.

    bench/sched.py path/to/zv [path/to/older/zv] [--projects 200] [--rounds 5]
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

from seedgit import ENV, git



def make_space(root, name):
    home, sp = root / (name + "-home"), root / name
    (sp / "_home").mkdir(parents=True)
    home.mkdir()
    (home / ".nookery.yaml").write_text("spacelocation: %s/\n" % sp)
    (sp / ".nookery.yaml").write_text('a: ""\nb: 0\nOpen: []\n')
    return home, sp


def repositories(root, n):
    """n projects, each a clone of its own bare remote."""
    home, sp = make_space(root, "repos")
    remotes = root / "remotes"
    remotes.mkdir()
    seed = root / "seed"
    git(root, "init", "-q", str(seed))
    for i in range(10):
        (seed / ("f%d" % i)).write_text("x\n" * 20)
    git(seed, "add", ".")
    git(seed, "commit", "-qm", "one")
    for i in range(n):
        name = "p%03d" % i
        git(root, "clone", "-q", "--bare", str(seed), str(remotes / (name + ".git")))
        git(root, "clone", "-q", str(remotes / (name + ".git")), str(sp / "_home" / name))
    return home, sp, remotes


def many_folders(root, n):
    home, sp = make_space(root, "folders")
    for i in range(n):
        (sp / "_home" / ("project-%05d" % i)).mkdir()
    return home, sp


def timed(argv, env, cwd=None, shell=False):
    t0 = time.monotonic()
    subprocess.run(argv, env=env, cwd=cwd, shell=shell, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return time.monotonic() - t0


def median_of(rounds, runs):
    """runs: name -> thunk; interleaved rounds; name -> median seconds."""
    times = {name: [] for name in runs}
    for _ in range(rounds):
        for name, run in runs.items():
            times[name].append(run())
    return {name: statistics.median(t) for name, t in times.items()}


def report(title, medians, floor=None):
    print(title)
    for name, m in medians.items():
        ratio = "  %.2fx" % (m / medians[floor]) if floor and name != floor else ""
        print("  %-28s %8.1f ms%s" % (name, m * 1000, ratio))


def zv_env(home):
    return dict(os.environ, HOME=str(home), PATH="/usr/bin:/bin", GIT_CONFIG_NOSYSTEM="1")


def jobs_default(zv, env):
    out = subprocess.run([str(zv), "settings", "jobs"], env=env, capture_output=True,
                         text=True).stdout
    return int(out.split()[1])


def daemon(remotes):
    """A git daemon serving the remotes on a free port; none where git has
    no daemon."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    try:
        p = subprocess.Popen(["git", "daemon", "--reuseaddr", "--export-all", "--listen=127.0.0.1",
                              "--port=%d" % port, "--max-connections=64",
                              "--base-path=%s" % remotes, str(remotes)],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except OSError:
        return None, None
    for _ in range(50):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.1).close()
            return p, port
        except OSError:
            time.sleep(0.1)
    p.terminate()
    return None, None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zv", nargs="+")
    ap.add_argument("--projects", type=int, default=200)
    ap.add_argument("--folders", type=int, default=5000)
    ap.add_argument("--rounds", type=int, default=5)
    a = ap.parse_args()
    zvs = {("zv" if i == 0 else "zv (older)"): pathlib.Path(z).resolve()
           for i, z in enumerate(a.zv)}
    with tempfile.TemporaryDirectory() as t:
        root = pathlib.Path(t)
        home, sp, remotes = repositories(root, a.projects)
        env = zv_env(home)
        jobs = jobs_default(next(iter(zvs.values())), env)
        names = sorted(os.listdir(sp / "_home"))
        program = ["git", "log", "-1", "--format=%h"]

        def xargs(p, argv):
            return lambda: timed("ls | xargs -P%d -I{} git -C {} %s" % (p, " ".join(argv)),
                                 env, cwd=sp / "_home", shell=True)

        runs = {"%s each" % n: (lambda z=z: timed([str(z), "each", "--", *program], env))
                for n, z in zvs.items()}
        runs["xargs -P%d" % jobs] = xargs(jobs, ["log", "-1", "--format=%h"])
        report("each over %d projects, %d at once:" % (len(names), jobs),
               median_of(a.rounds, runs), "xargs -P%d" % jobs)

        fhome, fsp = many_folders(root, a.folders)
        fenv = zv_env(fhome)
        word = "project-%05d" % (a.folders // 2)
        runs = {"%s path <exact>" % n: (lambda z=z: timed([str(z), "path", word], fenv))
                for n, z in zvs.items()}
        runs.update({"%s path <part>" % n: (lambda z=z: timed([str(z), "path", word[1:]], fenv))
                     for n, z in zvs.items()})
        report("path over %d projects:" % a.folders, median_of(a.rounds * 4, runs))

        fetchjobs = int(subprocess.run([str(next(iter(zvs.values()))), "settings", "fetchjobs"],
                                       env=env, capture_output=True, text=True).stdout.split()[1])
        runs = {"%s fetch (default)" % n: (lambda z=z: timed([str(z), "fetch"], env))
                for n, z in zvs.items()}
        runs["xargs -P%d git fetch" % fetchjobs] = xargs(fetchjobs, ["fetch", "-q"])
        report("fetch over %d local remotes, each zv at its default (fetchjobs %d here):"
               % (len(names), fetchjobs), median_of(a.rounds, runs),
               "xargs -P%d git fetch" % fetchjobs)

        (home / ".nookery.yaml").write_text("spacelocation: %s/\nfetchjobs: 16\n" % sp)
        runs = {"%s fetch (local)" % n: (lambda z=z: timed([str(z), "fetch"], env))
                for n, z in zvs.items()}
        runs["xargs -P16 git fetch"] = xargs(16, ["fetch", "-q"])
        report("fetch over %d local remotes, 16 at once:" % len(names),
               median_of(a.rounds, runs), "xargs -P16 git fetch")

        d, port = daemon(remotes)
        if d is None:
            print("fetch through git daemon: skipped (no git daemon)")
            return 0
        try:
            for n in names:
                git(sp / "_home" / n, "remote", "set-url", "origin",
                    "git://127.0.0.1:%d/%s.git" % (port, n))
            runs = {"%s fetch (daemon)" % n: (lambda z=z: timed([str(z), "fetch"], env))
                    for n, z in zvs.items()}
            runs["xargs -P16 git fetch"] = xargs(16, ["fetch", "-q"])
            runs["xargs -P8 git fetch"] = xargs(8, ["fetch", "-q"])
            report("fetch through git daemon (one host), fetchjobs 16:",
                   median_of(a.rounds, runs), "xargs -P8 git fetch")
        finally:
            d.terminate()
            d.wait()
    return 0


if __name__ == "__main__":
    raise SystemExit(main())
