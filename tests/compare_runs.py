#!/usr/bin/env python3
"""Runs the same command lines with two builds of zv and shows where their
outputs or exit statuses differ.

    tests/compare_runs.py OLD_ZV NEW_ZV [--lines FILE] [--keep]

Each command line runs in a fresh copy of one small space (projects with an
upstream, a dirty one, one ahead of its upstream, one with no remote, tags,
a dangling shortcut), with HOME and PATH of its own (PATH holds only git),
so that no line sees what another changed. Paths of the run's folder are
written as <T> before the outputs are compared. A restructuring should show
no difference beyond the ones it means to make.
"""
import argparse
import difflib
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

LINES = """
help
--help
version
ls
ls demo
ls demo extra
all --json
tag
tag ls web
tag ls web --json
tag add demo extra
tag rm demo web
open demo vscode extra
open nosuch
create
tidy
path demo
path de
path -
cd demo
init bash
init nosuch
config
config timeout
config timeout abc
config timeout 12
config jobs 0
config nosuch 3
status
status --json
status --dirty
status web
status -p demo
status -p demo,web --json
status -p
status nosuch
fetch
fetch --json
pull
pull --json
push
push --json
each -- git rev-parse --abbrev-ref HEAD
each --dirty -- git status --short
each
each --
export
export --json
export web
export web --json
export -p demo
import
import nosuch.yaml
rm
rm nosuch
rm demo --offline
rm web --yes
rm ahead --offline
rm nope --yes --offline
adopt
adopt outside --dry-run
adopt outside --tag t --dry-run
__complete st
__complete status
__complete rm
__complete open demo
__complete tag add demo
__complete config
status --help
help status
rm -h
rm --bogus demo
rm --yes demo
rm -- -old
import --help
pull --rebase
settings
settings timeout
__complete rm demo --
__complete status -p ''
__complete adopt x --tag ''
create -x
tag add demo -x
""".strip().splitlines()


def git(cwd, *args, env):
    subprocess.run(["git", *args], cwd=cwd, env=env, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_space(root, zv):
    """The space under root/space, the user's home under root/home."""
    env = base_env(root)
    os.makedirs(env["HOME"])
    subprocess.run([zv, "config", "spacelocation", os.path.join(root, "space")], env=env,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    home = os.path.join(root, "space", "_home")
    upstreams = os.path.join(root, "up")
    os.makedirs(upstreams)
    for name in ["demo", "web", "ahead"]:
        bare = os.path.join(upstreams, name + ".git")
        git(root, "init", "-q", "--bare", "-b", "main", bare, env=env)
        work = os.path.join(home, name)
        git(root, "clone", "-q", bare, work, env=env)
        with open(os.path.join(work, "README"), "w") as f:
            f.write(name + "\n")
        git(work, "add", "README", env=env)
        git(work, "commit", "-qm", "first", env=env)
        git(work, "push", "-q", "origin", "HEAD:main", env=env)
        git(work, "branch", "-q", "--set-upstream-to", "origin/main", env=env)
    with open(os.path.join(home, "web", "README"), "a") as f:
        f.write("changed\n")
    ahead = os.path.join(home, "ahead")
    with open(os.path.join(ahead, "more"), "w") as f:
        f.write("more\n")
    git(ahead, "add", "more", env=env)
    git(ahead, "commit", "-qm", "second", env=env)
    nope = os.path.join(home, "nope")
    git(root, "init", "-q", "-b", "main", nope, env=env)
    with open(os.path.join(nope, "x"), "w") as f:
        f.write("x\n")
    git(nope, "add", "x", env=env)
    git(nope, "commit", "-qm", "only here", env=env)
    for name, tag in [("demo", "web"), ("web", "web"), ("ahead", "tools")]:
        subprocess.run([zv, "tag", "add", name, tag], env=env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # A shortcut in a tag that points nowhere: it still names its project.
    os.symlink(os.path.join(root, "gone"), os.path.join(root, "space", "web", "nope.lnk"))
    outside = os.path.join(root, "outside")
    git(root, "init", "-q", "-b", "main", outside, env=env)
    subprocess.run([zv, "export"], env=env, check=True, cwd=root,
                   stdout=open(os.path.join(root, "manifest.yaml"), "w"),
                   stderr=subprocess.DEVNULL)


def base_env(root):
    bin_dir = os.path.join(root, "bin")
    os.makedirs(bin_dir, exist_ok=True)
    if not os.path.exists(os.path.join(bin_dir, "git")):
        os.symlink(shutil.which("git") or "/usr/bin/git", os.path.join(bin_dir, "git"))
    return {
        "HOME": os.path.join(root, "home"),
        "PATH": bin_dir,
        "LANG": "C.UTF-8",
        "GIT_CONFIG_NOSYSTEM": "1",
        "GIT_AUTHOR_NAME": "t", "GIT_AUTHOR_EMAIL": "t@example.invalid",
        "GIT_COMMITTER_NAME": "t", "GIT_COMMITTER_EMAIL": "t@example.invalid",
        "GIT_AUTHOR_DATE": "2026-01-01T00:00:00Z", "GIT_COMMITTER_DATE": "2026-01-01T00:00:00Z",
    }


def run_line(zv, fixture, work, line):
    if os.path.exists(work):
        shutil.rmtree(work)
    shutil.copytree(fixture, work, symlinks=True)
    env = base_env(work)
    # The copy's configuration names the fixture's space: point it here.
    cfg = os.path.join(env["HOME"], ".nookery.yaml")
    with open(cfg) as f:
        text = f.read().replace(fixture, work)
    with open(cfg, "w") as f:
        f.write(text)
    p = subprocess.run([zv, *shlex.split(line)], env=env, cwd=work, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=120)

    def norm(b):
        return b.decode("utf-8", "replace").replace(work, "<T>")
    return p.returncode, norm(p.stdout), norm(p.stderr)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--lines", help="a file of command lines, one per line")
    ap.add_argument("--keep", action="store_true", help="keep the run's folder")
    a = ap.parse_args()
    lines = LINES
    if a.lines:
        with open(a.lines) as f:
            lines = [l.strip() for l in f if l.strip() and not l.startswith("#")]
    tmp = tempfile.mkdtemp(prefix="zv-compare-")
    fixture = os.path.join(tmp, "fixture")
    os.makedirs(fixture)
    make_space(fixture, os.path.abspath(a.old))
    differ = 0
    for line in lines:
        old = run_line(os.path.abspath(a.old), fixture, os.path.join(tmp, "w"), line)
        new = run_line(os.path.abspath(a.new), fixture, os.path.join(tmp, "w"), line)
        if old == new:
            print(f"same     zv {line}")
            continue
        differ += 1
        print(f"DIFFERS  zv {line}")
        if old[0] != new[0]:
            print(f"    exit {old[0]} -> {new[0]}")
        for name, o, n in (("stdout", old[1], new[1]), ("stderr", old[2], new[2])):
            if o != n:
                for d in difflib.unified_diff(o.splitlines(), n.splitlines(), "old " + name,
                                              "new " + name, lineterm="", n=1):
                    print("    " + d)
    print(f"{len(lines)} command lines, {differ} differ")
    if a.keep:
        print("kept:", tmp)
    else:
        shutil.rmtree(tmp)
    return 0


if __name__ == "__main__":
    sys.exit(main())
