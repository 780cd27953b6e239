"""zv export and zv import: a space written out as a manifest, and the
same space made again from it in an empty one.

POSIX: real git against bare repositories beside the space. Wine: the
Windows build exports (with the fake git scripted per project) and the
POSIX build imports what it printed.
"""
import json
import os
import signal
import subprocess
import time

import pytest

from conftest import NATIVE_BIN, Space
from repos_helpers import GIT, commit, git

EMPTY = 'a: ""\nb: 0\nOpen: []\n'


class Spaces:
    """Bare remotes, and spaces that the one user configuration is pointed
    at in turn."""

    def __init__(self, posix):
        self.zv = posix
        self.remotes = posix.tmp / "remotes"
        self.remotes.mkdir()
        (posix.bin / "git").symlink_to(GIT)
        (posix.home / ".gitconfig").write_text("[user]\n\tname = t\n\temail = t@t\n")

    def remote(self, name, branches=("main",)):
        bare = self.remotes / (name + ".git")
        git(self.remotes, "init", "-q", "--bare", bare.name)
        seed = self.zv.tmp / ("seed-" + name)
        git(self.zv.tmp, "clone", "-q", str(bare), seed.name)
        commit(seed, "a", name + "\n")
        git(seed, "push", "-q", "origin", "main")
        for b in branches[1:]:
            git(seed, "checkout", "-q", "-b", b)
            commit(seed, b, b + "\n")
            git(seed, "push", "-q", "origin", b)
        return bare

    def space(self, name):
        host, location = self.zv.space(name)
        return Space(self.zv, host, location)

    def use(self, space):
        self.zv.configure(space.location)

    def run(self, *args, stdin=None):
        env = {"PATH": str(self.zv.bin), "GIT_CONFIG_NOSYSTEM": "1"}
        if stdin is None:
            return self.zv.run(*args, env=env)
        p = subprocess.run([str(NATIVE_BIN), *args], env=self.zv.env(env), cwd=self.zv.tmp,
                           input=stdin.encode(), capture_output=True, timeout=60)
        return p


@pytest.fixture
def spaces(posix):
    return Spaces(posix)


def made(space):
    """What the space holds beside `_home` and its own files."""
    return space.tree() - {".nookery.yaml.lock"}


def home_names(space):
    """The names in `_home` in order, but the lock files of names being
    cloned, which stay there (no listing takes them)."""
    return sorted(n for n in os.listdir(space.home) if not n.startswith(".zv-lock-"))


def manifest_of(spaces, *args):
    r = spaces.run("export", *args)
    assert r.rc == 0, r
    return r


def test_round_trip_into_an_empty_space_then_again_clones_nothing(spaces):
    tool = spaces.remote("tool", branches=("main", "dev"))
    lib = spaces.remote("lib")
    a = spaces.space("first")
    spaces.use(a)
    git(a.home, "clone", "-q", str(tool), "tool")
    git(a.home / "tool", "checkout", "-q", "dev")
    git(a.home / "tool", "remote", "add", "up", "https://me:s3cret@Example.com/o/tool.git")
    git(a.home / "tool", "remote", "set-url", "--push", "origin", "git@host:me/tool.git")
    git(a.home, "clone", "-q", str(lib), "lib")
    git(a.home / "lib", "remote", "add", "mirror", "ssh://git@host/o/lib.git")
    assert spaces.run("tag", "add", "tool", "work", "go").rc == 0
    assert spaces.run("tag", "add", "lib", "work").rc == 0
    (a.host / ".nookery.yaml").write_text(EMPTY.replace("Open: []", "Open:\n- Name: tool\n  Method: vs"))

    r = manifest_of(spaces)
    assert str(a.host) not in r.out and "first" not in r.out
    assert "s3cret" not in r.out and "me@" not in r.out
    assert "tool" in r.err and "lib" not in r.err  # which project had credentials
    assert r.out == (
        "projects:\n"
        "- name: lib\n"
        "  branch: main\n"
        "  remotes:\n"
        "  - name: origin\n"
        "    url: %s\n"
        "  - name: mirror\n"
        "    url: ssh://git@host/o/lib.git\n"
        "  tags:\n"
        "  - work\n"
        "- name: tool\n"
        "  branch: dev\n"
        "  remotes:\n"
        "  - name: origin\n"
        "    url: %s\n"
        "    pushurl: git@host:me/tool.git\n"
        "  - name: up\n"
        "    url: https://Example.com/o/tool.git\n"
        "  tags:\n"
        "  - go\n"
        "  - work\n"
        "  editor: vs\n" % (lib, tool))
    (spaces.zv.tmp / "m.yaml").write_text(r.out)
    # A tag chooses projects as for the batch commands.
    only = manifest_of(spaces, "go")
    assert "name: tool" in only.out and "name: lib" not in only.out

    b = spaces.space("second")
    spaces.use(b)
    r = spaces.run("import", str(spaces.zv.tmp / "m.yaml"))
    assert r.rc == 0, r
    assert git(b.home / "tool", "branch", "--show-current").strip() == "dev"
    assert git(b.home / "tool", "remote", "get-url", "up").strip() == "https://Example.com/o/tool.git"
    assert git(b.home / "tool", "remote", "get-url", "--push", "origin").strip() == "git@host:me/tool.git"
    assert git(b.home / "lib", "remote", "get-url", "mirror").strip() == "ssh://git@host/o/lib.git"
    assert made(b) == {"go/", "go/tool.lnk", "work/", "work/tool.lnk", "work/lib.lnk",
                       "tool.lnk", "lib.lnk"}
    assert "Name: tool\n  Method: vs" in (b.host / ".nookery.yaml").read_text()
    assert home_names(b) == ["lib", "tool"]  # no temporary folder left
    # The new space exports the same manifest.
    assert manifest_of(spaces).out == (spaces.zv.tmp / "m.yaml").read_text()

    again = spaces.run("import", str(spaces.zv.tmp / "m.yaml"))
    assert again.rc == 0, again
    assert "克隆 0 个" in again.out and "已克隆" not in again.out


def test_import_refuses_bad_entries_with_their_line_and_goes_on(spaces):
    good = spaces.remote("good")
    marker = spaces.zv.tmp / "ran"
    s = spaces.space("ws")
    spaces.use(s)
    text = ("projects:\n"
            "- name: evil\n"
            "  remotes:\n"
            "  - {name: origin, url: 'ext::sh -c touch%% %s'}\n"
            "- name: option\n"
            "  remotes:\n"
            "  - {name: origin, url: '--upload-pack=touch %s'}\n"
            "- name: ../outside\n"
            "  remotes: [{name: origin, url: '%s'}]\n"
            "- name: good\n"
            "  remotes: [{name: origin, url: '%s'}]\n"
            "  tags: [ok, ../up]\n"
            "- name: good2\n"
            "  remotes: [{name: origin, url: '%s'}]\n"
            "  tags: [ok]\n"
            "  editor: code\n"
            % (marker, marker, good, good, good))
    r = spaces.run("import", "-", stdin=text)
    out = r.stdout.decode()
    assert r.returncode == 1, out
    assert "-: 第 2 行: " in out and "ext::" in out
    assert "-: 第 5 行: " in out and "--upload-pack" in out
    assert "-: 第 8 行: " in out
    assert "-: 第 10 行: " in out and "../up" in out
    assert not marker.exists()
    assert home_names(s) == ["good2"]
    assert made(s) == {"ok/", "ok/good2.lnk", "good2.lnk"}
    assert "共 1 个项目, 克隆 1 个, 0 个失败, 0 个冲突" in out


def test_import_reports_clashes_and_failed_clones_and_touches_neither(spaces):
    mine = spaces.remote("mine")
    theirs = spaces.remote("theirs")
    other = spaces.remote("other")
    s = spaces.space("ws")
    spaces.use(s)
    git(s.home, "clone", "-q", str(mine), "tool")
    git(s.home, "clone", "-q", str(other) + "/", "same")  # the same repository, written otherwise
    git(s.home, "clone", "-q", str(other), "extra")
    text = ("projects:\n"
            "- name: tool\n"
            "  remotes: [{name: origin, url: '%s'}]\n"
            "  tags: [t]\n"
            "- name: same\n"
            "  remotes: [{name: origin, url: '%s'}]\n"
            "  tags: [t]\n"
            "- name: gone\n"
            "  remotes: [{name: origin, url: '%s'}]\n"
            "- name: fresh\n"
            "  remotes: [{name: origin, url: '%s'}]\n"
            % (theirs, str(other)[:-4], spaces.remotes / "nothere.git", theirs))
    (spaces.zv.tmp / "m.yaml").write_text(text)
    r = spaces.run("import", str(spaces.zv.tmp / "m.yaml"))
    assert r.rc == 1, r
    lines = r.out.splitlines()
    clash = lines.index("冲突（未改动）:")
    assert lines[clash + 1].startswith("  tool: remote origin 的地址是 %s" % mine)
    missing = lines.index("仓库不存在或无权访问（检查清单中的地址）:")
    assert lines[missing + 1].startswith("  gone: ")
    assert "不在清单中的项目 1 个: extra" in lines
    assert lines[-1] == "共 4 个项目, 克隆 1 个, 1 个失败, 1 个冲突"
    # one line per project, in the manifest's order, and no shortcut lines
    assert lines[:4] == ["tool  未改动（remote 冲突，见下）", "same  已存在，加上了快捷方式，加上了 tag: t",
                         "gone  失败（原因见下）", "fresh  已克隆"], r.out
    assert "快捷方式:" not in r.out
    # the clash got no tag; the project with the same origin did
    assert made(s) == {"t/", "t/same.lnk", "same.lnk", "fresh.lnk"}
    assert git(s.home / "tool", "remote", "get-url", "origin").strip() == str(mine)
    assert home_names(s) == ["extra", "fresh", "same", "tool"]


def test_import_of_text_that_is_no_manifest_changes_nothing(spaces):
    s = spaces.space("ws")
    spaces.use(s)
    for text in ("projects: [\n", "- name: a\n", ""):
        (spaces.zv.tmp / "m.yaml").write_text(text)
        r = spaces.run("import", str(spaces.zv.tmp / "m.yaml"))
        assert r.rc == 1 and r.out.startswith("无法读取清单 "), r
    r = spaces.run("import", str(spaces.zv.tmp / "none.yaml"))
    assert r.rc == 1 and r.out.startswith("无法读取清单 "), r
    assert made(s) == set()
    assert home_names(s) == []


def test_exported_on_windows_imports_on_posix(tmp_path, wine):
    """The Windows build exports (git faked per project folder); the POSIX
    build imports with real git: names, tags, remotes, branch and editor
    come through, and no path of the Windows space is written."""
    from conftest import Fakes, Posix, skip_unless_asked
    skip_unless_asked("posix")
    if not NATIVE_BIN.exists():
        pytest.skip("no native build")
    (tmp_path / "posix").mkdir()
    spaces = Spaces(Posix(tmp_path / "posix"))
    tool = spaces.remote("tool", branches=("main", "dev"))
    lib = spaces.remote("lib")

    win = Space(wine, *wine.space("winspace"))
    fakes = Fakes(wine)
    fakes.git()
    for name, url, branch, extra in (
            ("tool", tool, "dev", "up\thttps://me:tok@host/o/tool.git"),
            ("lib", lib, "main", None)):
        (win.home / name / ".git").mkdir(parents=True)
        lines = ["when remote -v",
                 "out origin\t%s (fetch)" % url, "out origin\t%s (push)" % url]
        if extra:
            lines += ["out %s (fetch)" % extra, "out %s (push)" % extra]
        lines += ["when symbolic-ref", "out " + branch]
        (win.home / name / ".fake-git-script").write_text("".join(l + "\n" for l in lines))
    assert wine.run("tag", "add", "tool", "work", "go").rc == 0
    assert wine.run("tag", "add", "lib", "work").rc == 0
    (win.host / ".nookery.yaml").write_text(EMPTY.replace("Open: []", "Open:\n- Name: lib\n  Method: vscode"))
    r = fakes.run("export")
    try:
        assert r.rc == 0, r
    finally:
        fakes.close()
    assert "winspace" not in r.out and "Z:" not in r.out and "\r" not in r.out
    assert "tok" not in r.out and "tool" in r.err

    b = spaces.space("linux")
    spaces.use(b)
    i = spaces.run("import", "-", stdin=r.out)
    assert i.returncode == 0, i
    assert git(b.home / "tool", "branch", "--show-current").strip() == "dev"
    assert git(b.home / "tool", "remote", "get-url", "up").strip() == "https://host/o/tool.git"
    assert made(b) == {"go/", "go/tool.lnk", "work/", "work/tool.lnk", "work/lib.lnk",
                       "tool.lnk", "lib.lnk"}
    assert "Name: lib\n  Method: vscode" in (b.host / ".nookery.yaml").read_text()
    # and back: the POSIX space exports what the Windows one did
    assert manifest_of(spaces).out == r.out


def test_export_chooses_projects_by_name_and_tag(spaces):
    s = spaces.space("ws")
    spaces.use(s)
    for name in ("a", "b", "c,d", "c", "d"):
        git(s.home, "init", "-q", name)
    assert spaces.run("tag", "add", "a", "work").rc == 0
    assert spaces.run("tag", "add", "c,d", "work").rc == 0

    def names(*words):
        r = spaces.run("export", "--json", *words)
        return r.rc, [p["name"] for p in json.loads(r.out)["projects"]] if r.rc == 0 else r.err

    assert names("-p", "b", "--project=a") == (0, ["a", "b"])
    assert names("-p", "c,d") == (0, ["c,d"])          # the whole name wins
    assert names("-p", "a,b", "work") == (0, ["a"])    # named, then carrying the tag
    assert names("work") == (0, ["a", "c,d"])
    rc, err = names("-p", "a,nope")
    assert rc == 1 and "没有该项目: nope" in err
    rc, err = names("-p")
    assert rc == 1 and "-p" in err


SLOW_GIT = """#!/bin/sh
# A clone that makes its folder and then hangs; every other call is git's.
for a; do
  if [ "$a" = clone ]; then
    for last; do :; done
    /bin/mkdir -p "$last/.git"
    echo $$ > "$MARK.tmp" && /bin/mv "$MARK.tmp" "$MARK"
    exec /bin/sleep 60
  fi
done
exec %s "$@"
""" % GIT


@pytest.mark.parametrize("sig", [signal.SIGINT, signal.SIGKILL])
def test_a_killed_import_leaves_no_half_project(spaces, sig):
    bare = spaces.remote("tool")
    s = spaces.space("ws")
    spaces.use(s)
    manifest = spaces.zv.tmp / "m.yaml"
    manifest.write_text("projects:\n- name: tool\n  remotes: [{name: origin, url: '%s'}]\n"
                        "  tags: [t]\n" % bare)
    slow = spaces.zv.tmp / "slowbin"
    slow.mkdir()
    (slow / "git").write_text(SLOW_GIT)
    (slow / "git").chmod(0o755)
    marker = spaces.zv.tmp / "cloning"
    p = subprocess.Popen([str(NATIVE_BIN), "import", str(manifest)],
                         env=spaces.zv.env({"PATH": str(slow), "MARK": str(marker)}),
                         cwd=spaces.zv.tmp, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and not marker.exists():
        time.sleep(0.02)
    assert marker.exists()
    p.send_signal(sig)
    out, _ = p.communicate(timeout=20)
    if sig == signal.SIGKILL:
        os.kill(int(marker.read_text()), signal.SIGKILL)  # its clone, left alone
    else:
        assert p.returncode == 1
        assert "已中断" in out.decode()
    # No project and no tag; at most the temporary folder, which no
    # listing takes for a project.
    assert made(s) == set()
    assert all(n.startswith(".zv-tmp-") for n in home_names(s)), os.listdir(s.home)
    ls = spaces.run("ls")
    assert ls.rc == 0 and "tool" not in ls.out

    # The next import clones it whole.
    r = spaces.run("import", str(manifest))
    assert r.rc == 0, r
    assert home_names(s) == ["tool"]
    assert git(s.home / "tool", "log", "--format=%s").strip() == "a"
    assert made(s) == {"t/", "t/tool.lnk", "tool.lnk"}


def test_import_clones_into_a_temporary_folder_on_both_systems(space, fakes):
    """Either build: git is asked for nothing before `--` that a manifest
    wrote, the clone goes to a folder no listing takes and gets the
    project's name when done; the second run clones nothing."""
    import re
    fakes.git()
    (space.zv.tmp / "m.yaml").write_text(
        "projects:\n"
        "- name: tool\n"
        "  remotes: [{name: up, url: 'https://host/o/tool.git'}]\n"
        "  tags: [work]\n"
        "  editor: vscode\n"
        "- name: bad\n"
        "  remotes: [{name: origin, url: '-oProxyCommand=x'}]\n")
    manifest = space.zv.path(space.zv.tmp / "m.yaml")
    r = fakes.run("import", manifest)
    assert r.rc == 1, r
    assert r.out.startswith(manifest + ": 第 6 行: 地址被拒绝: -oProxyCommand=x"), r.out
    calls = [c["args"] for c in fakes.calls("git")]
    # the clone, then what its folder must be before it takes the name
    assert calls[1:] == [["rev-parse", "--show-toplevel", "HEAD:", "--"]], calls
    assert calls[0][:6] == ["clone", "--progress", "--origin", "up", "--",
                            "https://host/o/tool.git"]
    temporary = re.escape(space.path("_home", "")) + r"\.zv-tmp-clone-[0-9a-f]{16}"
    assert re.fullmatch(temporary, calls[0][6]), calls[0]
    assert home_names(space) == ["tool"]
    assert made(space) == {"tool.lnk", "work/", "work/tool.lnk"}
    assert "Name: tool\n  Method: vscode" in (space.host / ".nookery.yaml").read_text()

    (space.zv.tmp / "m.yaml").write_text(
        "projects:\n- name: tool\n  remotes: [{name: up, url: 'https://host/o/tool.git'}]\n")
    r = fakes.run("import", manifest)
    assert r.rc == 0, r
    assert [c for c in fakes.calls("git") if "clone" in c["args"]] == []


def test_import_gives_a_tag_one_shortcut_however_the_manifest_spells_it(space, fakes):
    """"work" and "work/" (on Windows "WORK" too) name one folder: one
    shortcut in it, made once, for a clone and for a project already there."""
    fakes.git()
    spellings = ["work", "work/"] + (["WORK"] if space.zv.family == "wine" else [])
    (space.home / "here").mkdir()
    (space.zv.tmp / "m.yaml").write_text(
        "projects:\n"
        "- name: tool\n"
        "  remotes: [{name: up, url: 'https://host/o/tool.git'}]\n"
        "  tags: [%s]\n"
        "- name: here\n"
        "  tags: [%s]\n" % (", ".join(spellings), ", ".join(spellings)))
    r = fakes.run("import", space.zv.path(space.zv.tmp / "m.yaml"), "--verbose")
    assert r.rc == 0, r
    made_lines = [l for l in r.out.splitlines() if l.startswith("已创建快捷方式")]
    assert len(made_lines) == 4, r.out
    assert made(space) == {"tool.lnk", "here.lnk", "work/", "work/tool.lnk", "work/here.lnk"}


def test_batch_commands_choose_projects_by_name(spaces):
    s = spaces.space("ws")
    spaces.use(s)
    for name in ("a", "b", "c,d", "c"):
        git(s.home, "init", "-q", name)
    assert spaces.run("tag", "add", "b", "work").rc == 0
    (spaces.zv.bin / "pwd").symlink_to("/bin/pwd")

    def status(*words):
        r = spaces.run("status", "--json", *words)
        return r.rc, [p["name"] for p in json.loads(r.out)]

    assert status("-p", "a,b") == (0, ["a", "b"])
    assert status("--project", "c,d", "--project=a") == (0, ["a", "c,d"])
    assert status("-p", "a,b", "work") == (0, ["b"])
    r = spaces.run("status", "-p", "a,zz")
    assert r.rc == 1 and "没有该项目: zz" in r.out
    r = spaces.run("each", "-p", "c", "--", "pwd")
    assert r.rc == 0 and r.out.startswith(">->- c\n%s\n" % (s.home / "c")), r
    r = spaces.run("each", "-p", "zz", "--", "pwd")
    assert r.rc == 1 and ">->-" not in r.out
    r = spaces.run("fetch", "-p")
    assert r.rc == 1 and "-p" in r.out


@pytest.mark.parametrize("shortcut", ["dangling", "cased"])
def test_export_chooses_by_tag_as_status_does(space, fakes, shortcut):
    """A project carries a tag by its shortcut's name in the tag's folder,
    as the listings decide it, and export chooses as status does: a
    shortcut that is a link to nothing counts where the folder's listing
    shows it (Wine's does not), one named in other letters never does
    (though Windows opens it by the project's name). What stops export is
    said on standard error, leaving standard output to the manifest."""
    fakes.git()
    space.projects("demo", "other", "plain")
    space.files("web/other.lnk", text="")
    if shortcut == "dangling":
        os.symlink("nowhere", space.host / "web" / "demo.lnk")
        carried = ["demo", "other"] if space.zv.family == "posix" else ["other"]
    else:
        space.files("web/DEMO.lnk", text="")
        carried = ["other"]

    st = fakes.run("status", "--json", "web")
    assert [p["name"] for p in json.loads(st.out)] == carried, st
    ex = fakes.run("export", "--json", "web")
    assert ex.rc == 0, ex
    projects = json.loads(ex.out)["projects"]
    assert [p["name"] for p in projects] == carried, ex
    assert all(p["tags"] == ["web"] for p in projects), ex

    for words in (["nope"], ["-p", "zz"], ["-p"]):
        r = fakes.run("export", *words)
        assert r.rc == 1 and r.out == "" and r.err.strip(), (words, r)


def test_a_clone_that_timed_out_is_grouped_as_fetch_groups_it(space, fakes):
    """git's own words for a transfer too slow, as fetch reads them: a
    timeout, for import the group of clones that made no progress."""
    fakes.git("when clone",
              "err error: RPC failed; curl 28 Operation too slow. Less than 1000 bytes/sec "
              "transferred the last 30 seconds",
              "exit 128")
    (space.zv.tmp / "m.yaml").write_text(
        "projects:\n- name: tool\n  remotes: [{name: origin, url: 'https://host/o/tool.git'}]\n")
    r = fakes.run("import", space.zv.path(space.zv.tmp / "m.yaml"))
    assert r.rc == 1, r
    lines = r.out.splitlines()
    assert lines[0] == "tool  失败（原因见下）", r.out
    assert lines[1] == "长时间没有进展（检查网络后再运行 zv import）:", r.out
    assert lines[2].startswith("  tool: error: RPC failed; curl 28 Operation too slow"), r.out
    assert lines[-1] == "共 1 个项目, 克隆 0 个, 1 个失败, 0 个冲突"
    assert home_names(space) == []


SLOW_CLONE = """#!/bin/sh
# Every clone waits a little before git's: long enough for a progress line.
for a; do
  if [ "$a" = clone ]; then /bin/sleep 1.5; break; fi
done
exec %s "$@"
""" % GIT


# A name of 40 fits beside lib's in 78 columns, not in 40.
@pytest.mark.parametrize("columns,widest,long", [(None, 78, 100), (200, 78, 100), (40, 39, 40)])
def test_the_progress_line_of_import_fits_a_narrow_console(spaces, columns, widest, long):
    """On a console: the clones running, each with its time, on one line of
    at most 78 columns and never as wide as the console, however long a
    name is; what does not fit is counted at its end."""
    import re
    import unicodedata
    from conftest import run_with_console_err
    long_name = "n" * long
    bare = spaces.remote("lib")
    s = spaces.space("ws")
    spaces.use(s)
    manifest = spaces.zv.tmp / "m.yaml"
    manifest.write_text("projects:\n"
                        "- name: lib\n  remotes: [{name: origin, url: '%s'}]\n"
                        "- name: %s\n  remotes: [{name: origin, url: '%s'}]\n"
                        % (bare, long_name, bare))
    slow = spaces.zv.tmp / "slowbin"
    slow.mkdir()
    (slow / "git").write_text(SLOW_CLONE)
    (slow / "git").chmod(0o755)
    env = spaces.zv.env({"PATH": str(slow), "GIT_CONFIG_NOSYSTEM": "1"})
    rc, out, shown = run_with_console_err([str(NATIVE_BIN), "import", str(manifest)], env,
                                          spaces.zv.tmp, columns)
    assert rc == 0, (out, shown)
    assert home_names(s) == sorted(["lib", long_name])

    def width(text):
        return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)

    lines = [l.rstrip(" ") for l in shown.split("\r") if l.strip(" ")]
    assert lines, shown
    assert all(width(l) <= widest for l in lines), lines
    assert any(re.fullmatch(r"\[0/2\] 正在克隆: lib \ds \+1", l) for l in lines), lines


@pytest.mark.parametrize("command,key", [("export", "jobs"), ("import", "fetchjobs"),
                                         ("import", "stalltime")])
def test_a_wrong_setting_stops_export_and_import_on_standard_error(space, fakes, command, key):
    fakes.git()
    space.projects("demo")
    space.zv.user_config.write_text(space.zv.user_config.read_text() + "%s: abc\n" % key)
    (space.zv.tmp / "m.yaml").write_text(
        "projects:\n- name: tool\n  remotes: [{name: origin, url: 'https://host/o/tool.git'}]\n")
    words = ["export"] if command == "export" else ["import", space.zv.path(space.zv.tmp / "m.yaml")]
    r = fakes.run(*words)
    assert r.rc == 1 and r.out == "", r
    assert '设置 %s 的值 "abc" 不是正整数' % key in r.err, r
    assert fakes.calls("git") == []
    assert home_names(space) == ["demo"]
