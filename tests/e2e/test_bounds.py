"""What keeps the tool inside the space and its own files: names that would
reach outside, a missing `_home`, configuration files that are no files,
runs at the same time, and batch files that cmd.exe would misread."""
import os
import re
import subprocess
import threading
import warnings

import pytest

from conftest import Space, Wine, opens_at_once
from test_manifest import home_names
from texts import EMPTY_SPACE_FILE

from texts import CANNOT_READ, NO_PROJECT_OPENED as NO_PROJECT_OPEN


def refused_tag(tag):
    return "tag名无效，已跳过: %s\n" % tag


# ---- tidy without _home ----

@pytest.mark.parametrize("home", ["missing", "file"])
def test_tidy_without_home_changes_nothing(space, home):
    space.home.rmdir()
    if home == "file":
        space.home.write_text("not a folder")
    space.files("go/demo.lnk", "go/notes.txt", "web - Shortcut.lnk")
    space.dirs("empty")
    before = space.tree()
    r = space.zv.run("tidy")
    assert (r.rc, r.out) == (1, CANNOT_READ)
    assert space.tree() == before


# ---- tags and project names ----

def outside_cases(zv):
    """Tags refused on this family."""
    s = zv.sep
    tags = ["", "..", "../../escape", "a/../../x", "_home", "_home/x", "./_home", "/abs", ".",
            # the tool's own files and temporary names
            ".nookery.yaml", ".nookery.yaml.lock", ".zv-tmp-x"]
    if s == "\\":
        tags += ["..\\..\\escape", "_HOME", "_Home\\x", "\\abs", "C:x", "C:\\x", "\\\\srv\\x",
                 "...", "_home.", ".NOOKERY.YAML.", "_home::$INDEX_ALLOCATION", "a:b",
                 # devices, which hold no files
                 "NUL", "nul.txt", "Com1", "lpt9.tar.gz", "aux ", "CON", "prn"]
    return tags


def test_tags_that_reach_outside_the_space_are_refused(space):
    zv, s = space.zv, space.zv.sep
    space.projects("demo")
    (space.home / "demo" / "keep.lnk").write_text("keep")
    outside = space.host.parent
    (outside / "other").mkdir()
    (outside / "other" / "demo.lnk").write_text("keep")
    tags = outside_cases(zv)
    r = zv.run("tag", "add", "demo", *tags, "go" + s + "sub", "go")
    made = "已创建快捷方式:   %s      %s\n" % (space.path("go", "demo.lnk"),
                                         space.path("_home", "demo"))
    # a tag is one folder at the top of the space
    assert (r.rc, r.out) == (1, "".join(refused_tag(t) for t in tags + ["go" + s + "sub"]) + made)
    # a nested tag already on disk can still be taken off
    space.files("go/sub/demo.lnk")
    (space.host / "go" / "demo.lnk").unlink()
    r = zv.run("tag", "rm", "demo", *tags, ".." + s + "other", "go" + s + "sub")
    assert (r.rc, r.out) == (1, "".join(refused_tag(t) for t in tags + [".." + s + "other"]) +
                             "222\nsuccess delete tag go%ssub\n" % s)
    assert space.tree() == {"go/", "go/sub/"}
    assert sorted(os.listdir(space.home / "demo")) == ["keep.lnk"]
    assert (outside / "other" / "demo.lnk").read_text() == "keep"
    assert sorted(p.name for p in outside.iterdir() if p.name != space.host.name) == \
        sorted(p.name for p in outside.iterdir() if p.name not in (space.host.name, "escape", "x"))


def project_cases(zv):
    names = [".", "..", "a/b", "../ws/_home/demo", "..{s}..".format(s=zv.sep)]
    if zv.sep == "\\":
        names += ["a\\b", "...", ".. "]
    return names


def test_project_names_that_are_no_single_folder_of_home(space, fakes):
    zv = space.zv
    space.projects("demo")
    fakes.vscode()
    for name in project_cases(zv):
        path = space.path("_home", name)
        r = fakes.run("tag", "add", name, "go")
        assert (r.rc, r.out) == (1, "project not exist\n  %s\n" % path), name
        r = fakes.run("tag", "rm", name, "go")
        assert (r.rc, r.out) == (1, "project not exist\n  %s\n" % path), name
        r = fakes.run("open", name, "vs")
        assert (r.rc, r.out) == (1, NO_PROJECT_OPEN), name
    assert fakes.calls("code", count=1, wait=1) == []
    assert space.tree() == set()
    assert (space.host / ".nookery.yaml").read_text() == EMPTY_SPACE_FILE


# ---- configuration files that are no files ----

def fifo_or_device(posix, where, kind):
    if kind == "fifo":
        os.mkfifo(where)
    elif kind == "zero":
        os.symlink("/dev/zero", where)
    elif kind == "large":
        with open(where, "wb") as f:
            f.write(b"# " + b"x" * (16 << 20) + b"\n")
    elif kind == "folder":
        where.mkdir()


@pytest.mark.parametrize("which", ["user", "space"])
@pytest.mark.parametrize("kind", ["fifo", "zero", "large"])
def test_configuration_files_that_are_no_files(posix, which, kind):
    host, location = posix.space()
    if which == "user":
        target = posix.user_config
    else:
        posix.configure(location)
        target = host / ".nookery.yaml"
    fifo_or_device(posix, target, kind)
    for words in ([], ["open", "demo", "vs"]):
        r = posix.run(*words)  # a blocking read would time out here
        assert (r.rc, r.out) == (1, ""), r
        [log] = r.log
        assert log.startswith("error: open ") and ".nookery.yaml" in log, log
        assert ("not a regular file" if kind != "large" else "larger than") in log, log
    assert os.path.islink(target) if kind == "zero" else True
    if kind == "large":
        assert target.stat().st_size == (16 << 20) + 3


def test_a_linked_device_under_wine(zv):
    """The Windows build reads a link to /dev/zero as no file too."""
    if zv.family != "wine":
        pytest.skip("the POSIX case is above")
    os.symlink("/dev/zero", zv.user_config)
    try:
        r = zv.run()
        assert r.rc == 1, r
        [log] = r.log
        assert log.startswith("error: "), log
    finally:
        zv.user_config.unlink()


# ---- opens at the same time ----

def test_concurrent_opens_lose_no_entry(zv, fakes):
    host, location = zv.space()
    space = Space(zv, host, location)
    names = ["p%d" % i for i in range(20)]
    space.projects(*names)
    fakes.vscode()
    env = fakes.env()
    for round_ in range(5):
        (host / ".nookery.yaml").write_text(EMPTY_SPACE_FILE)
        results = opens_at_once(zv, names, env)
        assert all(r.rc == 0 for r in results), [r for r in results if r.rc != 0][:1]
        text = (host / ".nookery.yaml").read_text()
        remembered = {line[len("- Name: "):] for line in text.splitlines()
                      if line.startswith("- Name: ")}
        assert remembered == set(names), (round_, text)
        assert text.count("  Method: vscode\n") == len(names)
        leftovers = [p.name for p in host.iterdir()
                     if p.name.startswith(".nookery.yaml") and p.name not in
                     (".nookery.yaml", ".nookery.yaml.lock")]
        assert leftovers == [], round_


def test_a_lock_held_elsewhere_is_an_error_not_a_hang(posix):
    host, location = posix.space()
    space = Space(posix, host, location)
    space.projects("demo")
    lock = host / ".nookery.yaml.lock"
    holder = subprocess.Popen(["flock", str(lock), "sleep", "30"])
    try:
        for _ in range(100):
            if lock.exists():
                break
            threading.Event().wait(0.02)
        r = posix.run("open", "demo", "vs")
        assert r.rc == 1 and r.out == "", r
        [log] = r.log
        assert log.startswith("error: lock ") and "held by another process" in log, log
        assert (host / ".nookery.yaml").read_text() == EMPTY_SPACE_FILE
    finally:
        holder.kill()
        holder.wait()


# ---- batch files under Windows ----

# Logs its words and makes the folder its last word names, as a clone would;
# asked after that (the word after the runner's six guard words), takes
# the folder it runs in for its work tree, with a HEAD.
GIT_CMD = ("@echo off\r\n"
           "if \"%~7\"==\"rev-parse\" echo %CD%\r\n"
           "if \"%~7\"==\"rev-parse\" exit /b 0\r\n"
           "echo [%*]>> \"%ZV_BATCH_LOG%\"\r\n"
           "for %%a in (%*) do set \"last=%%~a\"\r\nmkdir \"%last%\"\r\n")


@pytest.mark.parametrize("url,runs", [
    ("https://host/my group/tool.git", True),
    ("https://host/g/tool.git&calc", False),
    ("https://host/g/%PATH%/tool.git", False),
    ("https://host/g|x/tool.git", False),
    ("https://host/g/(tool).git", False),
    ("https://host/g/tool!.git", False),
    ("https://host/g/a^b.git", False),
    ("https://host/<g>/tool.git", False),
    ('https://host/"g"/tool.git', False),
])
def test_a_batch_file_git_never_lets_cmd_read_the_url(wine_session, tmp_path, url, runs):
    zv = Wine(tmp_path, wine_session)
    host, location = zv.space()
    space = Space(zv, host, location)
    bin_ = tmp_path / "batbin"
    bin_.mkdir()
    (bin_ / "git.cmd").write_bytes(GIT_CMD.encode())
    log = tmp_path / "batch.log"
    env = {"WINEPATH": zv.path(bin_), "ZV_BATCH_LOG": zv.path(log)}
    # Once in a full test run (seen once in several), Wine refused to start
    # cmd.exe at all ("Internal error") before any argument was looked at;
    # such a run is tried again, with a warning, as the harness does with
    # other runs that Wine did not carry out.
    for _ in range(3):
        r = zv.run("create", url, env=env)
        if not r.out.endswith("git: Internal error.\n"):
            break
        warnings.warn("Wine did not start cmd.exe: %r" % r)
    name = url.rsplit("/", 1)[-1]
    name = name[:-4] if name.endswith(".git") else name
    if runs:
        assert r.rc == 0, r
        # cloned into a folder of _home that no listing takes, then named
        [line] = log.read_text().splitlines()
        # (a word holding "=" is quoted: cmd splits words there)
        assert re.fullmatch(re.escape('[-c "core.fsmonitor=false" -c "gc.auto=0" -c '
                                      '"maintenance.auto=false" clone --progress -- "%s" %s'
                                      % (url, space.path("_home", ""))) +
                            r"\.zv-tmp-clone-[0-9a-f]{16}\\\]", line), line
        assert (space.home / name).is_dir()
    else:
        assert r.rc == 1, r
        lines = r.out.splitlines()
        assert lines[:2] == ["仓库名字：" + name, "开始克隆仓库..."], r.out
        assert lines[2].endswith("git.cmd: argument refused for a batch file: " + url), r.out
        assert len(lines) == 3, r.out
        assert not log.exists()
        assert home_names(space) == [] and space.tree() == set()
