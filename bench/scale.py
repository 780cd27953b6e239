#!/usr/bin/env python3
"""The space commands at scale, side by side with their floor.

Builds spaces of 1,000, 10,000 and 50,000 projects with 300 tag folders and
5 tags per project (plus one top-level shortcut per project) and times each
command against bench/floor.c, a plain C program that does only the folder
reads, sorting and tests the command's output needs. Prints each command's
median wall time, the floor's, their ratio, the tool's peak memory, and the
growth of each from 10k to 50k. With a Windows build and Wine, also times
that build under Wine on the 10k space, all in one interleaved run: `ls`
and `tidy` against their Win32 floor (bench/floor_win32.c), and `tag ls` of
a missing tag, which does next to nothing, against a Win32 program that
returns at once (bench/empty_win32.c); `--wine-only` runs that part alone.
At each size `zv path` of one project (by its whole name and by a part of
it) is also timed against `zv ls`.

    bench/scale.py path/to/zv [path/to/zv.exe] [--sizes 1000,10000,50000] [--wine-only]
"""
import argparse
import os
import pathlib
import shutil
import statistics
import subprocess
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
TAGS = 300
TAGS_PER_PROJECT = 5

COMMANDS = [
    ("ls", ["ls"], ["ls"]),
    ("tag", ["tag"], ["tag"]),
    ("ls <name>", ["ls", "p0"], ["lsname", "p0"]),
    ("tag ls a b c", ["tag", "ls", "t0", "t60", "t120"], ["tagls", "t0", "t60", "t120"]),
    ("tidy", ["tidy"], ["tidy"]),
]


def build(tool, zv, tmp, projects):
    """A space of `projects` projects; gives its environment."""
    root = tmp / ("space-%d" % projects)
    home, space = root / "home", root / "space"
    home.mkdir(parents=True)
    (space / "_home").mkdir(parents=True)
    (home / ".nookery.yaml").write_text("spacelocation: %s/\n" % space)
    (space / ".nookery.yaml").write_text('a: ""\nb: 0\nOpen: []\n')
    env = {"HOME": str(home), "PATH": "/usr/bin:/bin"}
    for i in range(projects):
        (space / "_home" / ("p%d" % i)).mkdir()
    for t in range(TAGS):
        (space / ("t%d" % t)).mkdir()
    subprocess.run([zv, "tag", "add", "p0", "t0"], env=env, stdout=subprocess.DEVNULL,
                   check=True)
    # The shortcuts are hard links to a few copies of one real shortcut
    # (tidy never reads them); a file takes at most some 65,000 links.
    samples = root / "samples"
    samples.mkdir()
    links = [0]
    sample = [space / "t0" / "p0.lnk"]

    def link_to(path):
        if links[0] % 50000 == 0:
            sample[0] = shutil.copy(space / "t0" / "p0.lnk", samples / ("%d.lnk" % links[0]))
        links[0] += 1
        os.link(sample[0], path)

    step = TAGS // TAGS_PER_PROJECT
    for i in range(projects):
        name = "p%d.lnk" % i
        link_to(space / name)
        for j in range(TAGS_PER_PROJECT):
            link = space / ("t%d" % ((i + j * step) % TAGS)) / name
            if not link.exists():
                link_to(link)
    return space, env


def run_once(argv, env):
    devnull = os.open(os.devnull, os.O_WRONLY)
    try:
        t0 = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, env,
                             file_actions=[(os.POSIX_SPAWN_DUP2, devnull, 1),
                                           (os.POSIX_SPAWN_DUP2, devnull, 2)])
        os.waitpid(pid, 0)
        return time.perf_counter() - t0
    finally:
        os.close(devnull)


def side_by_side(a, b, env, runs):
    """Medians of a and b, run in turn after one warm-up each."""
    run_once(a, env)
    run_once(b, env)
    ta, tb = [], []
    for _ in range(runs):
        ta.append(run_once(a, env))
        tb.append(run_once(b, env))
    return statistics.median(ta), statistics.median(tb)


def peak_kib(launcher, argv, env):
    p = subprocess.run([str(launcher), *argv], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    return int(p.stderr.split()[-1])


# The Windows build's goals under Wine: (command, its floor, the largest
# ratio of their times that meets the goal).
WINE_PAIRS = [("ls", "floor ls", 1.2), ("tidy", "floor tidy", 1.2),
              ("tag ls <missing>", "empty", 1.3)]


def mingw_exe(tmp, source):
    """A Win32 program of ours built from bench/, or None without a cross compiler."""
    if not shutil.which("x86_64-w64-mingw32-gcc"):
        return None
    exe = tmp / (pathlib.Path(source).stem + ".exe")
    subprocess.run(["x86_64-w64-mingw32-gcc", "-O2", "-municode", "-o", str(exe),
                    str(HERE / source)], check=True)
    return exe


def wine_times(exe, space, tmp, runs):
    """Medians of the Windows build's commands and of their Win32 floors, run
    in turn round after round so that a change in the machine's load falls
    on all alike."""
    prefix = tmp / "wineprefix"
    wenv = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all",
                WINEDLLOVERRIDES="mscoree,mshtml=")
    wenv.pop("DISPLAY", None)
    subprocess.run(["wineboot", "-i"], env=wenv, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    subprocess.run(["wineserver", "-p"], env=wenv, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        users = [p for p in (prefix / "drive_c" / "users").iterdir() if p.name != "Public"]
        location = "Z:" + str(space).replace("/", "\\") + "\\"
        (users[0] / ".nookery.yaml").write_text('spacelocation: "%s"\n'
                                                % location.replace("\\", "\\\\"))
        wine = shutil.which("wine")
        runs_of = {"hello": [str(exe), "hello"], "ls": [str(exe), "ls"],
                   "tag": [str(exe), "tag"], "tidy": [str(exe), "tidy"],
                   "tag ls <missing>": [str(exe), "tag", "ls", "no-such-tag"]}
        floor_exe, empty_exe = mingw_exe(tmp, "floor_win32.c"), mingw_exe(tmp, "empty_win32.c")
        if floor_exe:
            where = location[:-1]
            runs_of["floor ls"] = [str(floor_exe), "ls", where]
            runs_of["floor tidy"] = [str(floor_exe), "tidy", where]
            # Only the lookup of a missing folder in the space, which Wine
            # answers by reading the whole folder for a name in another case.
            runs_of["floor miss"] = [str(floor_exe), "ls", location + "no-such-tag"]
        if empty_exe:
            runs_of["empty"] = [str(empty_exe)]
        argvs = {name: [wine, *argv] for name, argv in runs_of.items()}
        for argv in argvs.values():
            run_once(argv, wenv)
        times = {name: [] for name in argvs}
        for _ in range(runs):
            for name, argv in argvs.items():
                times[name].append(run_once(argv, wenv))
        return {name: statistics.median(t) for name, t in times.items()}
    finally:
        subprocess.run(["wineserver", "-k"], env=wenv, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)


def report_wine(w, runs):
    print("\nWindows build under Wine, 10k projects, median of %d interleaved runs" % runs)
    print("%-18s %10s  %-12s %10s %7s %6s" % ("command", "zv.exe ms", "against", "ms", "ratio",
                                              "goal"))
    for name, base, goal in WINE_PAIRS:
        if base not in w:
            continue
        ratio = w[name] / w[base]
        print("%-18s %10.2f  %-12s %10.2f %7.2f %6s" % (
            name, w[name] * 1e3, base, w[base] * 1e3, ratio,
            ("<=%.1f" % goal) + (" met" if ratio <= goal else " MISSED")))
    for name in ("hello", "tag"):
        print("%-18s %10.2f" % (name, w[name] * 1e3))
    if "floor miss" in w:
        print("%-18s %10.2f  (floor: the lookup of a missing tag alone)"
              % ("floor miss", w["floor miss"] * 1e3))
    print("tidy / ls          %10.2f" % (w["tidy"] / w["ls"]))
    if "floor ls" in w:
        print("floor tidy / floor ls %7.2f" % (w["floor tidy"] / w["floor ls"]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("zv")
    ap.add_argument("exe", nargs="?")
    ap.add_argument("--sizes", default="1000,10000,50000")
    ap.add_argument("--runs", type=int, default=0, help="runs per command (default by size)")
    ap.add_argument("--wine-only", action="store_true",
                    help="only the Windows build under Wine, on the 10k space")
    args = ap.parse_args()
    zv = str(pathlib.Path(args.zv).resolve())
    sizes = [10000] if args.wine_only else [int(s) for s in args.sizes.split(",")]
    if args.wine_only and not (args.exe and shutil.which("wine")):
        ap.error("--wine-only needs the Windows build and Wine")
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="zv-bench-scale-"))
    try:
        cc = os.environ.get("CC", "cc")
        floor, launcher = tmp / "floor", tmp / "peakrss"
        subprocess.run([cc, "-O2", "-o", str(floor), str(HERE / "floor.c")], check=True)
        subprocess.run([cc, "-O2", "-o", str(launcher), str(HERE / "peakrss.c")], check=True)
        results = {}
        for n in sizes:
            space, env = build(None, zv, tmp, n)
            runs = args.runs or (15 if n <= 10000 else 7)
            if not args.wine_only:
                print("\n%d projects, %d tags, %d tags each; median of %d runs"
                      % (n, TAGS, TAGS_PER_PROJECT, runs))
                print("%-14s %10s %10s %7s %10s" % ("command", "zv ms", "floor ms", "ratio",
                                                     "peak MB"))
            for name, words, floor_words in [] if args.wine_only else COMMANDS:
                t_zv, t_floor = side_by_side([zv, *words], [str(floor), floor_words[0],
                                                            str(space), *floor_words[1:]],
                                             env, runs)
                rss = peak_kib(launcher, [zv, *words], env)
                results[(n, name)] = (t_zv, t_floor, rss)
                print("%-14s %10.2f %10.2f %7.2f %10.2f" % (name, t_zv * 1e3, t_floor * 1e3,
                                                             t_zv / t_floor, rss / 1024))
            if not args.wine_only:
                # zv path finds one project among all: goal within 1.3x of ls
                for name, words in (("path <exact>", ["path", "p4242"]),
                                    ("path <part>", ["path", "4242"])):
                    t_path, t_ls = side_by_side([zv, *words], [zv, "ls"], env, runs)
                    print("%-14s %10.2f %10.2f %7.2f   (against zv ls; goal <= 1.3: %s)"
                          % (name, t_path * 1e3, t_ls * 1e3, t_path / t_ls,
                             "met" if t_path / t_ls <= 1.3 else "missed"))
            if n == 10000 and args.exe and shutil.which("wine"):
                wine_runs = args.runs or 7
                w = wine_times(pathlib.Path(args.exe).resolve(), space, tmp, wine_runs)
                report_wine(w, wine_runs)
            if n != sizes[-1] or len(sizes) == 1:
                shutil.rmtree(space.parent)
        if 10000 in sizes and 50000 in sizes:
            print("\ngrowth from 10k to 50k projects")
            print("%-14s %10s %10s %10s" % ("command", "zv", "floor", "peak"))
            for name, _, _ in COMMANDS:
                a, b = results[(10000, name)], results[(50000, name)]
                print("%-14s %9.2fx %9.2fx %9.2fx" % (name, b[0] / a[0], b[1] / a[1],
                                                       b[2] / a[2]))
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
