#!/usr/bin/env python3
"""zv import of many projects from local remotes.

Makes 200 bare repositories (copies of one small one) and a manifest that
names them all, then times, in interleaved rounds, `zv import` into an
empty space (with `fetchjobs` set to --jobs) against the floor: `xargs
-P<jobs> -n2 git clone` of the same URLs into an empty folder. Side by
side, where they are installed (on PATH, or in the folder --peers names):
`gita clone -f` of the same URLs and `vcs import` of a .repos file; a peer
that is missing is skipped with a line; another build of zv given with
--before is timed in the same rounds. Prints the median wall times (with
their ranges) and the ratios to the floor.

    bench/import.py path/to/zv [--before path/to/other/zv] [--count 200] [--rounds 5]
                    [--jobs 4] [--peers DIR]
"""
import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import tempfile
import time

from seedgit import ENV, git, bare_seed



def remotes(root, count):
    bare_seed(root)
    out = []
    for i in range(count):
        dst = root / "remotes" / ("p%04d.git" % i)
        shutil.copytree(root / "seed.git", dst)
        out.append(dst)
    return out


def time_zv(zv, root, manifest, jobs, rnd):
    home, sp = root / ("home-%d" % rnd), root / ("space-%d" % rnd)
    (sp / "_home").mkdir(parents=True)
    home.mkdir()
    (home / ".nookery.yaml").write_text("spacelocation: %s/\nfetchjobs: %d\n" % (sp, jobs))
    (sp / ".nookery.yaml").write_text('a: ""\nb: 0\nOpen: []\n')
    env = dict(os.environ, **ENV, HOME=str(home))
    t0 = time.monotonic()
    r = subprocess.run([zv, "import", str(manifest)], env=env, capture_output=True)
    took = time.monotonic() - t0
    assert r.returncode == 0, r.stdout.decode()[-2000:]
    shutil.rmtree(sp)
    return took


def time_floor(urls, root, jobs, rnd):
    dst = root / ("floor-%d" % rnd)
    dst.mkdir()
    words = "".join("%s\n%s\n" % (u, dst / pathlib.Path(u).stem) for u in urls)
    t0 = time.monotonic()
    subprocess.run(["xargs", "-P%d" % jobs, "-n2", "git", "clone", "-q"], input=words.encode(),
                   env=dict(os.environ, **ENV), check=True, capture_output=True)
    took = time.monotonic() - t0
    shutil.rmtree(dst)
    return took


def time_gita(gita, urls, root, rnd):
    """`gita clone -f` of a file of the URLs, into an empty folder; gita's
    own configuration kept in a home of its own."""
    home, dst = root / ("gita-home-%d" % rnd), root / ("gita-%d" % rnd)
    home.mkdir()
    dst.mkdir()
    listed = root / "gita.csv"
    listed.write_text("".join("%s,%s,%s\n" % (u, pathlib.Path(u).stem, dst / pathlib.Path(u).stem)
                              for u in urls))
    env = dict(os.environ, **ENV, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"))
    env["PATH"] = str(pathlib.Path(gita).parent) + ":" + env["PATH"]
    t0 = time.monotonic()
    subprocess.run([gita, "clone", "-f", str(listed)], cwd=dst, env=env, check=True,
                   capture_output=True)
    took = time.monotonic() - t0
    shutil.rmtree(dst)
    shutil.rmtree(home)
    return took


def time_vcs(vcs, urls, root, rnd):
    """`vcs import` of a .repos file of the URLs into an empty folder."""
    dst = root / ("vcs-%d" % rnd)
    dst.mkdir()
    repos = "repositories:\n" + "".join(
        "  %s:\n    type: git\n    url: %s\n" % (pathlib.Path(u).stem, u) for u in urls)
    env = dict(os.environ, **ENV)
    env["PATH"] = str(pathlib.Path(vcs).parent) + ":" + env["PATH"]
    t0 = time.monotonic()
    subprocess.run([vcs, "import", "--input", "-", str(dst)], input=repos.encode(), env=env,
                   check=True, capture_output=True)
    took = time.monotonic() - t0
    shutil.rmtree(dst)
    return took


def peer(name, folder):
    if folder and (pathlib.Path(folder) / name).exists():
        return str(pathlib.Path(folder) / name)
    return shutil.which(name)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zv")
    ap.add_argument("--count", type=int, default=200)
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--peers", help="a folder that holds gita and vcs (a venv's bin)")
    ap.add_argument("--before", help="another zv, timed beside it")
    a = ap.parse_args()
    peers = {}
    for name, timer in (("gita", time_gita), ("vcs", time_vcs)):
        found = peer(name, a.peers)
        if found:
            peers[name] = (found, timer)
        else:
            print("%s is not installed: skipped" % name)
    zv = str(pathlib.Path(a.zv).resolve())
    with tempfile.TemporaryDirectory(prefix="zv-bench-import-") as tmp:
        root = pathlib.Path(tmp)
        (root / "remotes").mkdir()
        urls = [str(u) for u in remotes(root, a.count)]
        manifest = root / "m.yaml"
        manifest.write_text("projects:\n" + "".join(
            "- name: %s\n  remotes:\n  - name: origin\n    url: %s\n" % (pathlib.Path(u).stem, u)
            for u in urls))
        zs, fs, bs = [], [], []
        before = str(pathlib.Path(a.before).resolve()) if a.before else None
        others = {name: [] for name in peers}
        for rnd in range(a.rounds):
            zs.append(time_zv(zv, root, manifest, a.jobs, rnd))
            if before:
                shutil.rmtree(root / ("home-%d" % rnd))
                bs.append(time_zv(before, root, manifest, a.jobs, rnd))
            fs.append(time_floor(urls, root, a.jobs, rnd))
            for name, (program, timer) in peers.items():
                others[name].append(timer(program, urls, root, rnd))
        z, f = statistics.median(zs), statistics.median(fs)
        print("import of %d projects, %d at once, medians of %d: zv %.2f s, "
              "xargs -P%d git clone %.2f s, ratio %.2f"
              % (a.count, a.jobs, a.rounds, z, a.jobs, f, z / f))
        print("  ranges: zv %.2f-%.2f s, floor %.2f-%.2f s" % (min(zs), max(zs), min(fs), max(fs)))
        if before:
            b = statistics.median(bs)
            print("  before: %.2f s (%.2f-%.2f), ratio to the floor %.2f, zv/before %.2f"
                  % (b, min(bs), max(bs), b / f, z / b))
        for name, times in others.items():
            m = statistics.median(times)
            print("  %s (its default parallelism) %.2f s, ratio to the floor %.2f" % (name, m, m / f))


if __name__ == "__main__":
    main()
