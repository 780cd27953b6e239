"""zv import finishing the job: submodules checked out where the manifest
says so (following only the URLs a manifest may name), a branch that
cannot be checked out failing its project, --dry-run, one line per
project; zv export saying what another machine cannot rebuild.

POSIX: real git against bare repositories beside the space. Both
families: the texts, with the fake git.
"""
import os
import signal
import socket
import subprocess
import time

import pytest

from conftest import link_programs
from repos_helpers import commit, git
from test_manifest import Spaces, home_names, made


@pytest.fixture
def spaces(posix):
    return Spaces(posix)


def import_text(spaces, text, *options):
    (spaces.zv.tmp / "m.yaml").write_text(text)
    return spaces.run("import", str(spaces.zv.tmp / "m.yaml"), *options)


@pytest.fixture
def daemon(spaces):
    """A git daemon on 127.0.0.1 serving the remotes: the network URL a
    submodule may name."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    spaces.remotes.mkdir(parents=True, exist_ok=True)
    p = subprocess.Popen(["/usr/bin/git", "daemon", "--reuseaddr", "--export-all",
                          "--listen=127.0.0.1", "--port=%d" % port,
                          "--base-path=%s" % spaces.remotes, str(spaces.remotes)],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         start_new_session=True)
    # git runs git-daemon as its child: both are ended, by their group

    def stop():
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
    deadline = time.monotonic() + 10
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            break
        except OSError:
            if time.monotonic() > deadline or p.poll() is not None:
                stop()
                pytest.skip("git daemon did not start")
            time.sleep(0.05)
    yield "git://127.0.0.1:%d/" % port
    stop()


def refused_submodule(spaces, name, url):
    """A remote whose one submodule has the URL `url`."""
    bare = spaces.remote(name)
    seed = spaces.zv.tmp / ("seed-" + name)
    head = git(seed, "rev-parse", "HEAD").strip()
    git(seed, "update-index", "--add", "--cacheinfo", "160000,%s,vendor/sub" % head)
    git(seed, "config", "-f", ".gitmodules", "submodule.sub.path", "vendor/sub")
    git(seed, "config", "-f", ".gitmodules", "submodule.sub.url", url)
    git(seed, "add", ".gitmodules")
    git(seed, "commit", "-qm", "modules")
    git(seed, "push", "-q", "origin", "main")
    return bare


def with_submodules(spaces, marker, served):
    """Remotes `app`, whose submodule is served by git's own protocol, which
    a manifest may name; `bad`, whose submodule's URL is an ext:: command,
    and `near`, whose submodule is a repository of this machine by a file://
    URL: neither may be followed. A space where `app` has its submodule
    checked out."""
    # git's submodule command is a shell script that needs these
    link_programs(spaces.zv.bin, ["sed", "basename"])
    lib = spaces.remote("lib")
    app = spaces.remote("app")
    seed = spaces.zv.tmp / "seed-app"
    git(seed, "submodule", "add", "-q", served + "lib.git", "vendor/lib")
    git(seed, "commit", "-qm", "modules")
    git(seed, "push", "-q", "origin", "main")
    bad = refused_submodule(spaces, "bad", "ext::sh -c touch% " + str(marker))
    near = refused_submodule(spaces, "near", "file://%s" % lib)
    a = spaces.space("first")
    spaces.use(a)
    git(a.home, "clone", "-q", str(app), "app")
    git(a.home / "app", "submodule", "update", "-q", "--init")
    git(a.home, "clone", "-q", str(lib), "plain")  # no submodules: no key
    return bad, near


def test_submodules_checked_out_are_exported_and_imported_through_the_url_rules(spaces, daemon):
    marker = spaces.zv.tmp / "ran"
    bad, near = with_submodules(spaces, marker, daemon)
    r = spaces.run("export")
    assert r.rc == 0, r
    assert "- name: app\n  branch: main\n" in r.out and "  submodules: true\n" in r.out, r.out
    assert r.out.count("submodules:") == 1, r.out  # plain has none

    b = spaces.space("second")
    spaces.use(b)
    refused = "".join("- name: %s\n  remotes: [{name: origin, url: '%s'}]\n"
                      "  submodules: true\n" % (n, u) for n, u in (("bad", bad), ("near", near)))
    r = import_text(spaces, r.out + refused)
    # the served submodule is followed; the ext:: one never runs, and the
    # repository of this machine is not copied in
    assert (b.home / "app" / "vendor" / "lib" / "a").read_text() == "lib\n"
    assert not marker.exists()
    for n in ("bad", "near"):
        assert not any((b.home / n / "vendor" / "sub").iterdir()), n
    # the clones keep their names; the submodules' steps that failed are said
    assert r.rc == 1, r
    assert home_names(b) == ["app", "bad", "near", "plain"]
    lines = r.out.splitlines()
    assert lines[:4] == ["app  已克隆", "plain  已克隆", "bad  已克隆", "near  已克隆"], r.out
    step = lines.index("克隆后的步骤失败:")
    for n in ("bad", "near"):
        said = "  %s: git submodule update --init --recursive: " % n
        assert any(l.startswith(said) for l in lines[step + 1:]), r.out
    assert len([l for l in lines if l.startswith("  app:")]) == 0, r.out


def test_a_branch_that_cannot_be_checked_out_fails_the_project_each_time(spaces):
    tool = spaces.remote("tool", branches=("main", "dev"))
    s = spaces.space("ws")
    spaces.use(s)
    text = ("projects:\n"
            "- name: gone\n"
            "  branch: nothere\n"
            "  remotes: [{name: origin, url: '%s'}]\n"
            "  tags: [t]\n"
            "- name: tool\n"
            "  branch: dev\n"
            "  remotes: [{name: origin, url: '%s'}]\n" % (tool, tool))
    # a project already there, on main, with no local dev
    git(s.home, "clone", "-q", str(tool), "tool")
    for attempt in range(2):
        r = import_text(spaces, text)
        assert r.rc == 1, r
        lines = r.out.splitlines()
        assert lines[0] == "gone  失败（原因见下）", r.out
        assert lines[1] == "tool  已存在，加上了快捷方式，没有本地分支 dev（清单中的分支）" if attempt == 0 \
            else lines[1] == "tool  已存在，没有本地分支 dev（清单中的分支）", r.out
        other = lines.index("其它:")
        assert lines[other + 1].startswith("  gone: 检出分支 nothere 失败，克隆已删除: "), r.out
        assert "nothere" in lines[other + 1].split("克隆已删除: ")[1], r.out  # git's words
        assert lines[other + 2] == "  tool: 没有本地分支 dev（清单中的分支）", r.out
        assert lines[-1] == "共 2 个项目, 克隆 0 个, 2 个失败, 0 个冲突", r.out
        # the clone on main did not take the name, nor got its tag
        assert home_names(s) == ["tool"]
        assert made(s) == {"tool.lnk"}
    git(s.home / "tool", "checkout", "-q", "dev")
    r = import_text(spaces, text.split("- name: tool")[0].replace("gone", "x") +
                    "- name: tool\n  branch: dev\n  remotes: [{name: origin, url: '%s'}]\n" % tool)
    assert "tool  已存在" in r.out.splitlines() and "没有本地分支" not in r.out, r.out


def test_dry_run_says_what_it_would_do_and_changes_nothing(spaces):
    tool = spaces.remote("tool", branches=("main", "dev"))
    s = spaces.space("ws")
    spaces.use(s)
    git(s.home, "clone", "-q", str(tool), "here")
    git(s.home, "clone", "-q", str(tool), "clash")
    (s.home / "extra").mkdir()
    text = ("projects:\n"
            "- name: tool\n"
            "  branch: dev\n"
            "  remotes:\n"
            "  - {name: origin, url: '%s'}\n"
            "  - {name: up, url: 'https://host/o/tool.git'}\n"
            "  tags: [work, go]\n"
            "  editor: vs\n"
            "  submodules: true\n"
            "- name: here\n"
            "  remotes: [{name: origin, url: '%s'}]\n"
            "  tags: [work]\n"
            "- name: clash\n"
            "  remotes: [{name: origin, url: 'https://host/o/other.git'}]\n"
            "- name: bare\n" % (tool, tool))
    before = (made(s), home_names(s), sorted(os.listdir(s.host)))
    r = import_text(spaces, text, "--dry-run")
    assert r.out.splitlines() == [
        "tool  会克隆 %s，会添加 remote up https://host/o/tool.git，会检出分支 dev，会检出子模块，"
        "会加上 tag: work go，会记住编辑器 vs" % tool,
        "here  已存在，会加上快捷方式，会加上 tag: work",
        "clash  未改动（remote 冲突，见下）",
        "bare  不会克隆: 清单中没有 remote，无法克隆",
        "冲突（未改动）:",
        "  clash: remote origin 的地址是 %s，清单中是 https://host/o/other.git，未改动该项目" % tool,
        "不在清单中的项目 1 个: extra",
        "试运行，未改动任何东西",
    ], r.out
    assert r.rc == 1, r  # what would fail
    assert (made(s), home_names(s), sorted(os.listdir(s.host))) == before


def test_export_says_which_projects_another_machine_cannot_rebuild(spaces):
    tool = spaces.remote("tool", branches=("main", "dev"))
    up = spaces.remote("up", branches=("main", "side"))
    s = spaces.space("ws")
    spaces.use(s)
    git(s.home, "init", "-q", "lone")
    commit(s.home / "lone", "a", "a\n")
    git(s.home, "clone", "-q", str(tool), "wip")
    git(s.home / "wip", "checkout", "-q", "-b", "wip")  # on no remote
    git(s.home, "clone", "-q", str(tool), "side")
    git(s.home / "side", "remote", "add", "up", str(up))
    git(s.home / "side", "fetch", "-q", "up")
    git(s.home / "side", "checkout", "-q", "-b", "side", "up/side")  # not on origin
    git(s.home, "clone", "-q", str(tool), "fine")
    git(s.home / "fine", "checkout", "-q", "dev")
    r = spaces.run("export")
    assert r.rc == 0, r
    assert r.err.splitlines() == [
        "lone: 没有 remote，另一台机器无法克隆它",
        "side: 分支 side 只在 remote up 上，import 从 origin 克隆，检出不了",
        "wip: 分支 wip 不在任何 remote 上，另一台机器检出不了",
    ], r.err
    # they are still described as far as they can be
    for name in ("fine", "lone", "side", "wip"):
        assert "- name: %s\n" % name in r.out


@pytest.mark.parametrize("verbose", [False, True])
def test_import_says_one_line_per_project(space, fakes, verbose):
    fakes.git()
    for name in ("p1", "p2", "p3", "p4", "p5", "p6", "p7"):
        (space.home / name).mkdir()
    (space.home / "here").mkdir()
    (space.zv.tmp / "m.yaml").write_text(
        "projects:\n"
        "- name: tool\n"
        "  remotes: [{name: origin, url: 'https://host/o/tool.git'}]\n"
        "  tags: [work, go]\n"
        "- name: here\n"
        "  tags: [work]\n")
    r = fakes.run("import", space.zv.path(space.zv.tmp / "m.yaml"),
                  *(["--verbose"] if verbose else []))
    assert r.rc == 0, r
    lines = r.out.splitlines()
    made_lines = [l for l in lines if l.startswith("已创建快捷方式:")]
    said = [l for l in lines if not l.startswith("已创建快捷方式:")]
    assert said[:2] == ["tool  已克隆，加上了 tag: work go",
                        "here  已存在，加上了快捷方式，加上了 tag: work"], r.out
    if verbose:
        assert len(made_lines) == 5, r.out
        assert said[2:] == ["不在清单中:"] + ["  p%d" % i for i in range(1, 8)] + [
            "共 2 个项目, 克隆 1 个, 0 个失败, 0 个冲突"], r.out
    else:
        assert made_lines == [], r.out
        assert said[2:] == ["不在清单中的项目 7 个: p1 p2 p3 p4 p5 …（--verbose 列出全部）",
                            "共 2 个项目, 克隆 1 个, 0 个失败, 0 个冲突"], r.out


def test_export_leaves_out_a_name_that_is_not_utf8(space, fakes):
    """Written as binary data it could never be imported back."""
    if space.zv.family == "wine":
        pytest.skip("a Windows name is UTF-16: every name it has is UTF-8 to the tool")
    fakes.git()
    os.mkdir(os.path.join(os.fsencode(space.home), b"caf\xe9"))
    (space.home / "good").mkdir()
    r = fakes.run("export")
    assert r.rc == 1, r
    assert "!!binary" not in r.out and "name: good" in r.out, r.out
    assert r.err.startswith("项目名不是 UTF-8，import 读不回来，未导出: caf"), r.err
