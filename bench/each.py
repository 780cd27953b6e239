#!/usr/bin/env python3
"""zv each's memory when a program prints without end.

One project prints 1 GB while it is the first (printed as it comes); a
second prints 100 MB at the same time (kept in a temporary file until its
turn). Prints zv's peak resident memory (bench/peakrss.c: the largest of zv
and the children it waited for) and the wall time, and fails when the
peak is 64 MB or more.

    bench/each.py path/to/zv
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
BUDGET_KIB = 64 * 1024


def main():
    zv = pathlib.Path(sys.argv[1]).resolve()
    with tempfile.TemporaryDirectory() as t:
        tmp = pathlib.Path(t)
        home, sp, bin_dir = tmp / "home", tmp / "space", tmp / "bin"
        for d in (home, sp / "_home" / "a", sp / "_home" / "b", bin_dir, tmp / "spool"):
            d.mkdir(parents=True)
        (home / ".nookery.yaml").write_text("spacelocation: %s/\n" % sp)
        (sp / ".nookery.yaml").write_text('a: ""\nb: 0\nOpen: []\n')
        for prog in ("sh", "head"):
            (bin_dir / prog).symlink_to(shutil.which(prog))
        peak = tmp / "peakrss"
        subprocess.run(["cc", "-O2", "-o", str(peak), str(HERE / "peakrss.c")], check=True)
        env = dict(HOME=str(home), PATH=str(bin_dir), TMPDIR=str(tmp / "spool"))
        script = ('case "$PWD" in */a) n=1000000000;; *) n=100000000;; esac; '
                  'head -c $n /dev/zero')
        t0 = time.monotonic()
        with open(os.devnull, "wb") as null:
            p = subprocess.run([str(peak), str(zv), "each", "--", "sh", "-c", script], env=env,
                               stdout=null, stderr=subprocess.PIPE, check=True)
        wall = time.monotonic() - t0
        kib = int(p.stderr.decode().split()[-1])
        left = os.listdir(tmp / "spool")
    print("each, 1 GB from the first project and 100 MB waiting: peak %.1f MB, %.1f s"
          % (kib / 1024, wall))
    if left:
        print("temporary files left: %s" % left)
    if kib >= BUDGET_KIB or left:
        print("over the budget of %d MB" % (BUDGET_KIB // 1024))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
