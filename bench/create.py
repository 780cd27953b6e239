#!/usr/bin/env python3
"""`zv create` against a git whose clone writes a lot to standard output.

A fake git (the end-to-end tests' helper) writes SIZE MB in lines of 100
bytes, which the tool echoes; a second case writes one overlong line first,
so the tool stops echoing and drains the rest. Reports the wall time and
the tool's peak resident memory of each (the peak of the fake git, about
1 MB, is counted with it), against the 8 MB the tool must stay under.

    bench/create.py path/to/zv [size-in-MB]
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent
LIMIT_MB = 8


def main():
    zv = str(pathlib.Path(sys.argv[1]).resolve())
    size_mb = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="zv-bench-create-"))
    try:
        cc = os.environ.get("CC", "cc")
        launcher, bin_dir = tmp / "peakrss", tmp / "bin"
        bin_dir.mkdir()
        subprocess.run([cc, "-O2", "-o", str(launcher), str(HERE / "peakrss.c")], check=True)
        subprocess.run([cc, "-O2", "-o", str(bin_dir / "git"),
                        str(ROOT / "tests" / "e2e" / "helpers" / "fakeprog.c")], check=True)
        home, space = tmp / "home", tmp / "space"
        home.mkdir()
        (space / "_home").mkdir(parents=True)
        (home / ".nookery.yaml").write_text("spacelocation: %s/\n" % space)
        (space / ".nookery.yaml").write_text('a: ""\nb: 0\nOpen: []\n')
        lines = size_mb * 1024 * 1024 // 100
        cases = [
            ("echoed", ["lines %d 99" % lines]),
            ("drained after an overlong line", ["fill 65536 x", "lines %d 99" % lines]),
        ]
        print("create: git writes %d MB to standard output" % size_mb)
        worst = 0
        for name, steps in cases:
            script = tmp / "script"
            script.write_text("".join(s + "\n" for s in steps) + "mkdir\n")
            shutil.rmtree(space / "_home" / "demo", ignore_errors=True)
            env = {"HOME": str(home), "PATH": str(bin_dir), "ZV_FAKE_GIT_SCRIPT": str(script)}
            t0 = time.perf_counter()
            p = subprocess.run([str(launcher), zv, "create", "https://host/g/demo.git"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
            elapsed = time.perf_counter() - t0
            rss = int(p.stderr.split()[-1]) / 1024
            worst = max(worst, rss)
            print("%-32s %7.2f s   peak RSS %5.2f MB" % (name, elapsed, rss))
        if worst >= LIMIT_MB:
            print("peak RSS over %d MB" % LIMIT_MB)
            sys.exit(1)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
