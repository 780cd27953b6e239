"""zv create with real git (POSIX): another folder name, git clone's own
options, a name already taken, and a remote that never answers."""
import socket
import threading
import time

import pytest

from test_manifest import Spaces, home_names
from repos_helpers import commit, git, settings


@pytest.fixture
def spaces(posix):
    s = Spaces(posix)
    ws = s.space("ws")
    s.use(ws)
    s.ws = ws
    return s


def remote_at(spaces, folder, name, commits=1):
    """A bare repository remotes/<folder>/<name>.git with a few commits."""
    parent = spaces.remotes / folder
    parent.mkdir(exist_ok=True)
    bare = parent / (name + ".git")
    git(parent, "init", "-q", "--bare", bare.name)
    seed = spaces.zv.tmp / ("seed-%s-%s" % (folder, name))
    git(spaces.zv.tmp, "clone", "-q", str(bare), seed.name)
    for i in range(commits):
        commit(seed, "f%d" % i, "%s %d\n" % (name, i))
    git(seed, "push", "-q", "origin", "main")
    return bare


def origin(repo):
    return git(repo, "config", "--get", "remote.origin.url").strip()


class SilentServer:
    """A git:// server that takes connections and never says a word."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.held = []
        self.stop = False
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def serve(self):
        self.sock.settimeout(0.2)
        while not self.stop:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                continue
            self.held.append(conn)

    def close(self):
        self.stop = True
        self.thread.join()
        for c in self.held:
            c.close()
        self.sock.close()


@pytest.fixture
def silent():
    server = SilentServer()
    yield server
    server.close()


def test_as_gives_the_project_another_folder(spaces):
    ours = remote_at(spaces, "me", "utils")
    theirs = remote_at(spaces, "them", "utils")
    ws = spaces.ws
    assert spaces.run("create", str(ours)).rc == 0
    r = spaces.run("create", str(theirs), "--as", "their-utils")
    assert r.rc == 0, r
    assert r.out.startswith("仓库名字：their-utils\n")
    assert origin(ws.home / "utils") == str(ours)
    assert origin(ws.home / "their-utils") == str(theirs)
    assert (ws.home / "their-utils" / "f0").read_text() == "utils 0\n"
    assert made_here(ws) == {"utils.lnk", "their-utils.lnk"}


def made_here(space):
    return space.tree() - {".nookery.yaml.lock"}


def test_a_name_taken_by_another_repository_is_refused_and_changes_nothing(spaces):
    ours = remote_at(spaces, "me", "tool")
    theirs = remote_at(spaces, "them", "tool")
    ws = spaces.ws
    assert spaces.run("create", str(ours)).rc == 0
    (ws.host / "tool.lnk").unlink()
    r = spaces.run("create", str(theirs))
    assert (r.rc, r.out) == (1, "仓库名字：tool\n项目 tool 已存在，它的 origin 是 %s，不是 %s；"
                             "未改动，可用 --as 另取一个名字\n" % (ours, theirs))
    assert origin(ws.home / "tool") == str(ours)
    assert made_here(ws) == set()
    assert home_names(ws) == ["tool"]


@pytest.mark.parametrize("again", ["{}.git", "{}.git/", "{}", "file://{}.git"])
def test_the_same_repository_again_clones_nothing(spaces, again):
    bare = remote_at(spaces, "me", "tool")
    ws = spaces.ws
    assert spaces.run("create", str(bare)).rc == 0
    head = git(ws.home / "tool", "rev-parse", "HEAD")
    (ws.host / "tool.lnk").unlink()
    (ws.home / "tool" / "mine").write_text("work\n")
    url = again.format(str(bare)[:-4])
    if url.startswith("file://"):
        # file:// is another way to write it: git's own words, not the same text
        r = spaces.run("create", url)
        assert r.rc == 1 and "已存在" in r.out, r
        return
    r = spaces.run("create", url)
    assert (r.rc, r.out.splitlines()[1]) == (0, "项目 tool 已存在，origin 相同，不再克隆"), r
    assert made_here(ws) == {"tool.lnk"}
    assert (ws.home / "tool" / "mine").read_text() == "work\n"
    assert git(ws.home / "tool", "rev-parse", "HEAD") == head


def test_clone_options_after_the_double_dash(spaces):
    bare = remote_at(spaces, "me", "deep", commits=3)
    ws = spaces.ws
    r = spaces.run("create", "file://%s" % bare, "--", "--depth", "1", "--single-branch")
    assert r.rc == 0, r
    assert git(ws.home / "deep", "rev-list", "--count", "HEAD").strip() == "1"
    assert (ws.home / "deep" / ".git" / "shallow").exists()
    assert made_here(ws) == {"deep.lnk"}


@pytest.mark.parametrize("option", ["--bare", "--separate-git-dir=../elsewhere", "-n",
                                    "--origin=up"])
def test_options_that_leave_no_work_tree_are_refused(spaces, option):
    bare = remote_at(spaces, "me", "tool")
    ws = spaces.ws
    r = spaces.run("create", str(bare), "--", option)
    assert (r.rc, r.out) == (1, "git clone 的选项 %s 不会在项目文件夹中留下工作区，未克隆\n"
                             % option)
    assert home_names(ws) == [] and made_here(ws) == set()
    assert not (spaces.zv.tmp / "elsewhere").exists()


def test_a_remote_that_never_answers_is_ended_as_stalled(spaces, silent):
    settings(spaces.zv, stalltime=1)
    ws = spaces.ws
    start = time.monotonic()
    r = spaces.run("create", "git://127.0.0.1:%d/tool.git" % silent.port, "vs")
    took = time.monotonic() - start
    assert r.rc == 1, r
    assert r.out == ("仓库名字：tool\n开始克隆仓库...\n"
                     "git clone 失败，1 秒没有收到任何数据，已停止\n"), r
    assert silent.held, "git never connected"
    # nothing left, no shortcut, no editor
    assert home_names(ws) == [] and made_here(ws) == set()
    assert took < 20


def test_an_import_whose_remote_never_answers_ends_that_clone_as_stalled(spaces, silent):
    settings(spaces.zv, stalltime=1)
    good = remote_at(spaces, "me", "good")
    ws = spaces.ws
    (spaces.zv.tmp / "m.yaml").write_text(
        "projects:\n"
        "- name: quiet\n"
        "  remotes: [{name: origin, url: 'git://127.0.0.1:%d/quiet.git'}]\n"
        "- name: good\n"
        "  remotes: [{name: origin, url: '%s'}]\n" % (silent.port, good))
    start = time.monotonic()
    r = spaces.run("import", str(spaces.zv.tmp / "m.yaml"))
    assert r.rc == 1, r
    lines = r.out.splitlines()
    stalled = lines.index("长时间没有进展（检查网络后再运行 zv import）:")
    assert lines[stalled + 1] == "  quiet: 1 秒没有收到任何数据，已停止", r.out
    assert lines[-1] == "共 2 个项目, 克隆 1 个, 1 个失败, 0 个冲突"
    assert home_names(ws) == ["good"]
    assert time.monotonic() - start < 20


def test_a_name_taken_by_a_folder_that_is_no_repository_is_refused(spaces):
    bare = remote_at(spaces, "me", "tool")
    ws = spaces.ws
    (ws.home / "tool").mkdir()
    (ws.home / "tool" / "notes").write_text("mine\n")
    r = spaces.run("create", str(bare))
    assert (r.rc, r.out) == (1, "仓库名字：tool\n项目 tool 已存在，它没有 origin，不是 %s；"
                             "未改动，可用 --as 另取一个名字\n" % bare)
    assert sorted(p.name for p in (ws.home / "tool").iterdir()) == ["notes"]
    assert made_here(ws) == set()


def test_on_a_console_git_progress_is_shown_as_it_comes(spaces):
    from conftest import NATIVE_BIN, run_with_console_err
    bare = remote_at(spaces, "me", "tool", commits=3)
    env = spaces.zv.env({"PATH": str(spaces.zv.bin), "GIT_CONFIG_NOSYSTEM": "1"})
    rc, out, text = run_with_console_err([str(NATIVE_BIN), "create", "file://%s" % bare], env,
                                         spaces.zv.tmp)
    assert rc == 0, out
    assert "Cloning into" in text and "Receiving objects: 100%" in text, text
    assert "\r" in text  # redrawn in place, as git draws it
    assert out.decode().startswith("仓库名字：tool\n开始克隆仓库...\n已创建快捷方式:")


def test_an_interrupted_clone_leaves_nothing_and_the_next_create_clones_it(spaces, silent):
    import os
    import signal
    import subprocess
    from conftest import NATIVE_BIN
    ws = spaces.ws
    env = spaces.zv.env({"PATH": str(spaces.zv.bin), "GIT_CONFIG_NOSYSTEM": "1"})
    p = subprocess.Popen([str(NATIVE_BIN), "create", "git://127.0.0.1:%d/tool.git" % silent.port,
                          "vs"], env=env, cwd=spaces.zv.tmp, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and not silent.held:
        time.sleep(0.02)
    assert silent.held, "git never connected"
    p.send_signal(signal.SIGINT)
    out, _ = p.communicate(timeout=20)
    assert p.returncode == 1
    assert out.decode() == "仓库名字：tool\n开始克隆仓库...\ngit clone 失败，已中断\n"
    assert home_names(ws) == [] and made_here(ws) == set()

    bare = remote_at(spaces, "me", "tool")
    r = spaces.run("create", str(bare))
    assert r.rc == 0, r
    assert home_names(ws) == ["tool"] and made_here(ws) == {"tool.lnk"}


def test_a_repository_another_project_has_as_origin_is_cloned_after_a_line_naming_it(spaces):
    """Each project's own configuration file is read: an origin written
    another way (a final "/", no ".git") is the same repository, a
    repository kept apart (--separate-git-dir) is read where `.git` points,
    and another remote with the URL is no origin."""
    bare = remote_at(spaces, "me", "tool")
    ws = spaces.ws
    assert spaces.run("create", str(bare), "--as", "a").rc == 0
    git(ws.home, "init", "-q", "b")
    git(ws.home / "b", "remote", "add", "origin", str(bare)[:-4] + "/")
    git(ws.home, "init", "-q", "c")
    git(ws.home / "c", "remote", "add", "origin", str(remote_at(spaces, "them", "tool")))
    git(ws.home / "c", "remote", "add", "up", str(bare))
    git(spaces.zv.tmp, "clone", "-q", "--separate-git-dir", str(spaces.zv.tmp / "d.git"), str(bare),
        str(ws.home / "d"))
    r = spaces.run("create", str(bare))
    assert (r.rc, r.out.splitlines()[:3]) == (0, [
        "仓库名字：tool", "项目 a、b、d 的 origin 已是这个仓库，仍再克隆一份", "开始克隆仓库..."]), r
    assert origin(ws.home / "tool") == str(bare) and (ws.host / "tool.lnk").exists()
    # a repository no project has: no such line
    other = remote_at(spaces, "me", "fresh")
    r = spaces.run("create", str(other))
    assert (r.rc, r.out.splitlines()[:2]) == (0, ["仓库名字：fresh", "开始克隆仓库..."]), r
