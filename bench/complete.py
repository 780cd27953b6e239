#!/usr/bin/env python3
"""One Tab in bash, through the completion file as installed.

Makes a space of 2,000 projects, installs the tool and its completion into
a scratch prefix, and times the completion function bash runs on Tab after
`zv open proj-` (2,000 candidates) and after `zv open proj-00` (10), inside
one bash, as the median of several presses. Goal: at most 0.3 s for the
2,000 candidates.

    bench/complete.py path/to/build [projects] [presses]
"""
import os
import pathlib
import shutil
import statistics
import subprocess
import sys
import tempfile

DRIVER = r'''
source "$1/share/bash-completion/completions/zv"
shift
presses=$1
shift
COMP_WORDS=(zv "$@")
COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
COMP_LINE="zv $*"
COMP_POINT=${#COMP_LINE}
TIMEFORMAT=%R
for ((i = 0; i < presses; i++)); do
    { time _zv zv "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}" ; } 2>&1
done
echo "candidates ${#COMPREPLY[@]}"
'''


def main():
    build = pathlib.Path(sys.argv[1]).resolve()
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    presses = int(sys.argv[3]) if len(sys.argv) > 3 else 7
    tmp = pathlib.Path(tempfile.mkdtemp(prefix="zv-bench-complete-"))
    try:
        prefix, home, space = tmp / "prefix", tmp / "home", tmp / "space"
        subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)], check=True,
                       stdout=subprocess.DEVNULL)
        home.mkdir()
        (space / "_home").mkdir(parents=True)
        for i in range(count):
            (space / "_home" / ("proj-%04d" % i)).mkdir()
        (home / ".nookery.yaml").write_text("spacelocation: %s/\n" % space)
        env = {"HOME": str(home), "PATH": "%s:/usr/bin:/bin" % (prefix / "bin"),
               "LANG": "C.UTF-8"}
        print("bash Tab, %d projects, median of %d presses:" % (count, presses))
        for typed in ("proj-", "proj-00"):
            p = subprocess.run(["bash", "--norc", "-c", DRIVER, "bash", str(prefix), str(presses),
                                "open", typed], env=env, capture_output=True, text=True,
                               check=True)
            lines = p.stdout.split()
            times = [float(t) for t in lines[:-2]]
            print("  zv open %-8s %5s candidates  %.3f s  (min %.3f, max %.3f)" % (
                typed, lines[-1], statistics.median(times), min(times), max(times)))
    finally:
        shutil.rmtree(tmp)


if __name__ == "__main__":
    main()
