#!/usr/bin/env python3
"""zv status and fetch over many real repositories.

Makes spaces of 200 and 1,000 real repositories (copies of one small repo
with an upstream, some dirty) and times, in one interleaved run, `zv
status` against the floor (`xargs -P<jobs> git status --porcelain=v2
--branch --show-stash` over the same folders), against another build of zv
given with --before (the same space, side by side) and, when installed,
`gita ll` and `mr status` (each at its defaults). Prints the median wall
times, the ratios and zv's peak memory at 1,000 (bench/peakrss.c: the
largest of zv and the children it waited for). With --mix, every tenth
repository also has a branch of its own with no upstream, every tenth a
branch behind its remote, and every tenth no remote at all: those whose
branches the ref files alone cannot judge cost status a second git child.
Then times `zv fetch` over 50 local remotes of which one never answers and
one answers 401, with a deadline (unless --no-fetch).

    bench/repos.py path/to/zv [--before path/to/other/zv] [--sizes 200,1000]
                   [--rounds 3] [--mix] [--no-fetch]
"""
import argparse
import http.server
import os
import pathlib
import shutil
import socketserver
import statistics
import subprocess
import tempfile
import threading
import time

HERE = pathlib.Path(__file__).resolve().parent
ENV = {"GIT_AUTHOR_NAME": "b", "GIT_AUTHOR_EMAIL": "b@b", "GIT_COMMITTER_NAME": "b",
       "GIT_COMMITTER_EMAIL": "b@b", "PATH": "/usr/bin:/bin"}


def git(cwd, *args):
    subprocess.run(["git", "-c", "init.defaultBranch=main", *args], cwd=cwd, check=True,
                   env=dict(os.environ, **ENV), capture_output=True)


def space(tmp, n, mix=False):
    root = tmp / ("space-%d%s" % (n, "-mix" if mix else ""))
    home, sp = root / "home", root / "space"
    (sp / "_home").mkdir(parents=True)
    home.mkdir()
    (home / ".nookery.yaml").write_text("spacelocation: %s/\n" % sp)
    (sp / ".nookery.yaml").write_text('a: ""\nb: 0\nOpen: []\n')
    seed = root / "seed"
    git(root, "init", "-q", "--bare", "remote.git")
    git(root, "clone", "-q", "remote.git", "seed")
    for i in range(20):
        (seed / ("f%d" % i)).write_text("x\n" * 50)
    git(seed, "add", ".")
    git(seed, "commit", "-qm", "one")
    git(seed, "push", "-q", "origin", "main")
    if mix:
        (seed / "f0").write_text("two\n")
        git(seed, "commit", "-qam", "two")
        git(seed, "push", "-q", "origin", "main")
    for i in range(n):
        dst = sp / "_home" / ("p%04d" % i)
        shutil.copytree(seed, dst, symlinks=True)
        if mix and i % 10 == 1:  # a branch of its own, never pushed
            git(dst, "checkout", "-qb", "topic")
            git(dst, "commit", "-q", "--allow-empty", "-m", "mine")
            git(dst, "checkout", "-q", "main")
        elif mix and i % 10 == 2:  # behind its remote
            git(dst, "reset", "-q", "--hard", "HEAD~1")
        elif mix and i % 10 == 3:
            git(dst, "remote", "remove", "origin")
        if i % 5 == 0:
            (dst / "f0").write_text("changed\n")
        if i % 7 == 0:
            (dst / "new").write_text("u\n")
    env = dict(os.environ, HOME=str(home), PATH="/usr/bin:/bin")
    folders = sorted(str(p) for p in (sp / "_home").iterdir())
    # Register with gita and mr, each in this space's own home.
    if shutil.which("gita"):
        subprocess.run(["gita", "add", *folders], env=env, capture_output=True)
    if shutil.which("mr"):
        (home / ".mrconfig").write_text("".join("[%s]\ncheckout = true\n\n" % f
                                                for f in folders))
        (home / ".mrtrust").write_text(str(home / ".mrconfig") + "\n")
    return env, folders


def timed(argv, env, stdin=None):
    t = time.monotonic()
    subprocess.run(argv, env=env, input=stdin, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return time.monotonic() - t


def jobs_of():
    return min(8, os.cpu_count() or 1)


def status_bench(zv, tmp, sizes, rounds, before=None, mix=False):
    jobs = jobs_of()
    for n in sizes:
        env, folders = space(tmp, n, mix)
        listing = "\n".join(folders).encode()
        runs = {"zv status": (lambda: timed([zv, "status"], env))}
        if before:
            runs["zv status (before)"] = lambda: timed([before, "status"], env)
        runs.update({
            "floor (xargs -P%d)" % jobs: (lambda: timed(
                ["xargs", "-P%d" % jobs, "-I{}", "git", "-C", "{}", "status", "--porcelain=v2",
                 "--branch", "--show-stash"], dict(env, GIT_OPTIONAL_LOCKS="0"), listing)),
        })
        if shutil.which("gita"):
            runs["gita ll"] = lambda: timed(["gita", "ll"], env)
        if shutil.which("mr"):
            runs["mr status"] = lambda: timed(["mr", "-d", "/", "status"], env)
        times = {k: [] for k in runs}
        for _ in range(rounds):  # interleaved
            for k, run in runs.items():
                times[k].append(run())
        floor = statistics.median(times["floor (xargs -P%d)" % jobs])
        print("%d repositories%s, jobs %d, medians of %d:" % (n, " (mixed)" if mix else "", jobs,
                                                             rounds))
        earlier = statistics.median(times["zv status (before)"]) if before else None
        for k, ts in times.items():
            m = statistics.median(ts)
            print("  %-22s %7.3f s  %5.2fx floor%s" % (
                k, m, m / floor, "  %5.2fx before" % (m / earlier) if earlier else ""))
        if n == max(sizes):
            peak = tmp / "peakrss"
            subprocess.run(["cc", "-O2", "-o", str(peak), str(HERE / "peakrss.c")], check=True)
            p = subprocess.run([str(peak), zv, "status"], env=env, capture_output=True)
            print("  zv status peak memory: %.1f MB" % (int(p.stderr.split()[-1]) / 1024))


class Hang(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path.startswith("/hang"):
            time.sleep(120)
            return
        self.send_response(401)
        self.send_header("WWW-Authenticate", 'Basic realm="b"')
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


def fetch_bench(zv, tmp, timeout=10):
    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True
    srv = Server(("127.0.0.1", 0), Hang)
    threading.Thread(target=srv.serve_forever, daemon=True).start()
    url = "http://127.0.0.1:%d" % srv.server_address[1]
    env, folders = space(tmp / "fetch", 48)
    home = pathlib.Path(env["HOME"])
    # A long stall time, so that the hard deadline is what ends the hang.
    with open(home / ".nookery.yaml", "a") as f:
        f.write("timeout: %d\nstalltime: 600\n" % timeout)
    sp = pathlib.Path(folders[0]).parent
    for name, u in (("zz-hang", url + "/hang/x.git"), ("zz-locked", url + "/locked/x.git")):
        git(sp, "init", "-q", name)
        git(sp / name, "remote", "add", "origin", u)
    t = time.monotonic()
    p = subprocess.run([zv, "fetch"], env=env, capture_output=True, text=True)
    took = time.monotonic() - t
    srv.shutdown()
    failed = [l for l in p.stdout.splitlines() if "失败" in l and l.startswith(("p", "zz"))]
    print("zv fetch, 50 remotes (one hanging, one 401), deadline %d s: %.2f s (%.0f%% of the "
          "deadline), exit %d, failed: %s" % (timeout, took, 100 * took / timeout, p.returncode,
                                              [l.split()[0] for l in failed]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zv")
    ap.add_argument("--sizes", default="200,1000")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--before", help="another zv, timed beside it")
    ap.add_argument("--mix", action="store_true", help="unpushed, behind and remote-less ones too")
    ap.add_argument("--no-fetch", action="store_true")
    a = ap.parse_args()
    zv = str(pathlib.Path(a.zv).resolve())
    before = str(pathlib.Path(a.before).resolve()) if a.before else None
    with tempfile.TemporaryDirectory(prefix="zv-repos-") as d:
        tmp = pathlib.Path(d)
        status_bench(zv, tmp, [int(s) for s in a.sizes.split(",")], a.rounds, before, a.mix)
        if not a.no_fetch:
            fetch_bench(zv, tmp)


if __name__ == "__main__":
    main()
