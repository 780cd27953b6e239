#!/usr/bin/env python3
"""The space commands on a large space.

Builds a space of PROJECTS projects and TAGS tag folders, each tag holding a
shortcut for every TAGS-th project, then times the listings and a tidy that
finds everything in order (it still tests every shortcut's project), and
reports the median wall time and the tool's peak memory of each.

    bench/space.py path/to/zv [projects] [tags] [runs]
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


def timed(argv, env):
    t0 = time.perf_counter()
    subprocess.run(argv, env=env, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - t0


def main():
    zv = str(pathlib.Path(sys.argv[1]).resolve())
    projects = int(sys.argv[2]) if len(sys.argv) > 2 else 5000
    tags = int(sys.argv[3]) if len(sys.argv) > 3 else 50
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 15
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="zv-bench-space-"))
    try:
        launcher = tmp / "peakrss"
        subprocess.run([os.environ.get("CC", "cc"), "-O2", "-o", str(launcher),
                        str(HERE / "peakrss.c")], check=True)
        home, space = tmp / "home", tmp / "space"
        home.mkdir()
        (space / "_home").mkdir(parents=True)
        (home / ".nookery.yaml").write_text("spacelocation: %s/\n" % space)
        (space / ".nookery.yaml").write_text('a: ""\nb: 0\nOpen: []\n')
        env = {"HOME": str(home), "PATH": "/usr/bin:/bin"}
        for i in range(projects):
            (space / "_home" / ("p%d" % i)).mkdir()
        subprocess.run([zv, "tag", "add", "p0", "t0"], env=env, stdout=subprocess.DEVNULL,
                       check=True)
        sample = (space / "t0" / "p0.lnk").read_bytes()
        for t in range(tags):
            folder = space / ("t%d" % t)
            folder.mkdir(exist_ok=True)
            for i in range(t, projects, max(1, tags // 5)):
                (folder / ("p%d.lnk" % i)).write_bytes(sample)
        shortcuts = sum(len(os.listdir(space / ("t%d" % t))) for t in range(tags))

        cases = [
            ("ls", ["ls"]),
            ("tag", ["tag"]),
            ("ls p0 (tags of a project)", ["ls", "p0"]),
            ("tag ls t0 t1 t2", ["tag", "ls", "t0", "t1", "t2"]),
            ("tidy (nothing to do)", ["tidy"]),
        ]
        print("space: %d projects, %d tags, %d shortcuts; %d runs each"
              % (projects, tags, shortcuts, runs))
        for name, words in cases:
            for _ in range(2):
                timed([zv, *words], env)
            times = [timed([zv, *words], env) for _ in range(runs)]
            p = subprocess.run([str(launcher), zv, *words], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, check=True)
            rss = int(p.stderr.split()[-1])
            print("%-28s median %7.2f ms   peak RSS %5.2f MB"
                  % (name, statistics.median(times) * 1e3, rss / 1024))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
