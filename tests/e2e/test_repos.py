"""zv status, fetch, pull and each over many projects.

POSIX: real git (linked into the case's own bin folder, the only folder on
PATH) against repositories and bare remotes the case makes, and a loopback
HTTP server for a remote that never answers and one that wants a password.
Wine: the fake git, scripted per project folder, for parallel starts, the
order of the results, the deadline and the ending of what a child started.
"""
import http.server
import json
import os
import pathlib
import shutil
import signal
import socketserver
import subprocess
import threading
import time

import pytest

from conftest import NATIVE_BIN, run_with_console_err
from repos_helpers import ENV, GIT, Git, commit, git, settings

@pytest.fixture
def repos(posix):
    from conftest import Space
    host, location = posix.space()
    return Git(posix, Space(posix, host, location))


def states(repos):
    """One project per state a work tree can be in."""
    home = repos.space.home
    clean, _ = repos.clone("clean")
    diverged, seed = repos.clone("diverged")
    commit(seed, "b", "theirs\n")
    git(seed, "push", "-q")
    commit(diverged, "c", "mine\n")
    git(diverged, "fetch", "-q")
    detached, _ = repos.clone("detached")
    git(detached, "checkout", "-q", "--detach")
    git(home, "init", "-q", "local")
    commit(home / "local", "x", "x\n")
    (home / "local" / "new").write_text("n")
    conflicted, seed = repos.clone("conflicted")
    commit(seed, "a", "theirs\n")
    git(seed, "push", "-q")
    commit(conflicted, "a", "mine\n")
    git(conflicted, "fetch", "-q")
    subprocess.run([GIT, "merge", "-q", "origin/main"], cwd=conflicted, capture_output=True,
                   env=dict(os.environ, **ENV))
    stashed, _ = repos.clone("stashed")
    (stashed / "a").write_text("changed\n")
    git(stashed, "stash", "-q")
    (stashed / "a").write_text("changed again\n")
    git(stashed, "add", "a")
    (stashed / "a").write_text("and once more\n")
    git(home, "init", "-q", "empty")
    (home / "plain").mkdir()
    return git(clean, "rev-parse", "HEAD").strip(), git(detached, "rev-parse", "HEAD").strip()


def test_status_table_and_json_of_every_state(repos):
    clean_head, detached_head = states(repos)
    r = repos.run("status")
    assert r.rc == 1, r  # "plain" is no work tree
    lines = r.out.splitlines()
    rows = {l.split()[0]: l.split()[1:] for l in lines[:-1]}
    assert list(rows) == sorted(rows)
    assert rows == {
        "clean": ["main"],
        "conflicted": ["main", "+1", "-1", "^1", "U1"],
        "detached": [detached_head[:7]],
        "diverged": ["main", "+1", "-1", "^1"],
        "empty": ["main", "没有远程仓库"],
        "local": ["main", "^1", "?1", "没有远程仓库"],
        "plain": ["不是", "git", "工作区"],
        "stashed": ["main", "S1", "M1", "$1"],
    }
    # Columns line up: each field starts where the one above it starts.
    assert lines[1].index("+1") == lines[3].index("+1")
    assert lines[-1] == "共 8 个项目, 3 个有改动, 2 个领先, 2 个落后, 1 个失败"
    assert "\x1b" not in r.out

    r = repos.run("status", "--json")
    assert r.rc == 1 and r.err == "", r
    got = {o["name"]: o for o in json.loads(r.out)}
    assert got["clean"] == {
        "name": "clean", "path": repos.space.path("_home", "clean"), "branch": "main",
        "head": clean_head, "upstream": "origin/main", "ahead": 0, "behind": 0, "staged": 0,
        "changed": 0, "untracked": 0, "conflicts": 0, "stashes": 0, "unpushed": [],
        "remotes": ["origin"], "error": None}
    assert got["detached"]["branch"] is None and got["detached"]["head"] == detached_head
    assert got["local"]["upstream"] is None and got["local"]["ahead"] is None
    assert got["empty"]["head"] is None
    assert got["conflicted"]["conflicts"] == 1
    assert (got["stashed"]["staged"], got["stashed"]["changed"], got["stashed"]["stashes"]) == \
        (1, 1, 1)
    assert got["plain"]["error"] == "不是 git 工作区" and got["plain"]["branch"] is None


def test_status_selects_by_tags(repos):
    repos.clone("a")
    repos.clone("b")
    repos.space.files("web/a.lnk", "web/b.lnk", "web/gone.lnk", "go/a.lnk")
    r = repos.run("status", "--json", "web", "go")
    assert r.rc == 0, r
    assert [o["name"] for o in json.loads(r.out)] == ["a"]
    r = repos.run("status", "web", "nope")
    assert (r.rc, r.out) == (1, "找不到tag： nope\n")
    r = repos.run("status", "--json", "nope")
    assert (r.rc, r.out, r.err) == (1, "[]\n", "找不到tag： nope\n")


@pytest.mark.parametrize("key", ["jobs", "fetchjobs", "timeout", "stalltime"])
def test_settings_must_be_positive_whole_numbers(repos, key):
    repos.clone("a")
    settings(repos.zv, **{key: "0"})
    r = repos.run("fetch" if key != "jobs" else "status")
    assert r.rc == 1 and key in r.out, r
    # config spacelocation keeps them.
    r = repos.run("config", "spacelocation", str(repos.space.host))
    assert r.rc == 0, r
    assert "%s: 0\n" % key in repos.zv.user_config.read_text()


class Hang(http.server.BaseHTTPRequestHandler):
    """/hang/...: accepted, never answered; anything else: 401."""

    def do_GET(self):
        if self.path.startswith("/hang"):
            time.sleep(60)
            return
        self.send_response(401)
        self.send_header("WWW-Authenticate", 'Basic realm="zv"')
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


@pytest.fixture
def server():
    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True
    s = Server(("127.0.0.1", 0), Hang)
    threading.Thread(target=s.serve_forever, daemon=True).start()
    yield "http://127.0.0.1:%d" % s.server_address[1]
    s.shutdown()


def test_fetch_groups_failures_and_never_waits(repos, server):
    projects = {}
    for name in ("a", "b", "c"):
        projects[name] = repos.clone(name)
    # file:// URLs as well as plain paths
    git(projects["c"][0], "remote", "set-url", "origin", "file://" + str(repos.remotes / "c.git"))
    for name in ("a", "c"):
        commit(projects[name][1], "n", "new\n")
        git(projects[name][1], "push", "-q")
    for name, url in (("hang", server + "/hang/x.git"), ("locked", server + "/locked/x.git")):
        git(repos.space.home, "init", "-q", name)
        git(repos.space.home / name, "remote", "add", "origin", url)
    settings(repos.zv, timeout=4, stalltime=2, fetchjobs=2)
    r = repos.run("fetch")
    assert r.rc == 1, r
    assert r.out.splitlines() == [
        "a       已更新 origin/main", "b       已是最新", "c       已更新 origin/main",
        "hang    失败", "locked  失败",
        "需要凭据:", "  locked: fatal: could not read Username for '%s': terminal prompts "
        "disabled" % server,
        "超时:", r.out.splitlines()[8],
        "共 5 个项目, 2 个已更新, 1 个已是最新, 0 个已跳过, 2 个失败"]
    assert r.out.splitlines()[8].startswith("  hang: fatal: unable to access")
    assert r.err == ""  # no progress line without a console
    for name in ("a", "c"):
        repo, seed = projects[name]
        assert git(repo, "rev-parse", "origin/main") == git(seed, "rev-parse", "HEAD")


def own_ssh_in_project(repos, p, own):
    git(p, "config", "core.sshCommand", str(own))


def own_ssh_included(repos, p, own):
    (repos.zv.tmp / "identity").write_text("[core]\n\tsshCommand = %s\n" % own)
    git(p, "config", "include.path", str(repos.zv.tmp / "identity"))


def own_ssh_for_the_folder(repos, p, own):
    (repos.zv.tmp / "identity").write_text("[core]\n\tsshCommand = %s\n" % own)
    with open(repos.zv.home / ".gitconfig", "a") as f:
        f.write('[includeIf "gitdir:%s/"]\n\tpath = %s\n' % (p, repos.zv.tmp / "identity"))


@pytest.mark.parametrize("set_own", [own_ssh_in_project, own_ssh_included,
                                     own_ssh_for_the_folder])
def test_fetch_keeps_a_projects_own_ssh_command(repos, set_own):
    """A project's own core.sshCommand (often set per identity, in a file
    included for some folders) is the user's own: zv's batch-mode ssh is
    only for projects without one."""
    p, _ = repos.clone("p")
    q, _ = repos.clone("q")
    marker = repos.zv.tmp / "ssh-used"
    own = repos.zv.tmp / "own-ssh"
    own.write_text("#!/bin/sh\necho \"$@\" >> %s\nexit 1\n" % marker)
    own.chmod(0o755)
    set_own(repos, p, own)
    for project in (p, q):
        git(project, "remote", "set-url", "origin", "ssh://example.invalid/r.git")
    stub = repos.zv.bin / "ssh"  # what the batch-mode default runs
    stub.write_text("#!/bin/sh\necho \"default $@\" >> %s\nexit 1\n" % marker)
    stub.chmod(0o755)
    r = repos.run("fetch")
    assert r.rc == 1
    used = marker.read_text().splitlines()
    # q through the default, p only through its own (which git may also ask
    # what kind of ssh it is)
    assert [line for line in used if line.startswith("default")] == [
        "default -o BatchMode=yes -o ConnectTimeout=30 -o SendEnv=GIT_PROTOCOL example.invalid "
        "git-upload-pack '/r.git'"], used
    assert any(line.endswith("git-upload-pack '/r.git'") and not line.startswith("default")
               for line in used), used


def test_fetch_takes_the_users_ssh_command_for_every_project(repos):
    p, _ = repos.clone("p")
    marker = repos.zv.tmp / "ssh-used"
    own = repos.zv.tmp / "own-ssh"
    own.write_text("#!/bin/sh\necho \"own $@\" >> %s\nexit 1\n" % marker)
    own.chmod(0o755)
    with open(repos.zv.home / ".gitconfig", "a") as f:
        f.write("[core]\n\tsshCommand = %s\n" % own)
    git(p, "remote", "set-url", "origin", "ssh://example.invalid/r.git")
    (repos.zv.bin / "ssh").symlink_to("/bin/false")
    assert repos.run("fetch").rc == 1
    assert marker.read_text().splitlines()[-1] == "own example.invalid git-upload-pack '/r.git'"


def test_pull_fast_forwards_clean_projects_only(repos):
    ahead, seed = repos.clone("ahead")
    old = git(ahead, "rev-parse", "HEAD")
    commit(seed, "n", "new\n")
    git(seed, "push", "-q")
    new = git(seed, "rev-parse", "HEAD")
    (ahead / "untracked").write_text("u")
    dirty, seed = repos.clone("dirty")
    commit(seed, "n", "new\n")
    git(seed, "push", "-q")
    (dirty / "a").write_text("changed\n")
    diverged, seed = repos.clone("diverged")
    commit(seed, "n", "new\n")
    git(seed, "push", "-q")
    commit(diverged, "m", "mine\n")
    git(repos.space.home, "init", "-q", "local")
    commit(repos.space.home / "local", "x", "x\n")
    r = repos.run("pull")
    assert r.rc == 1, r
    out = r.out.splitlines()
    assert out == ["ahead     %s..%s (1 个提交)" % (old[:7], new[:7]),
                   "dirty     有未提交的改动，已跳过", "diverged  失败",
                   "local     没有远程仓库，已跳过",
                   "不能快进:", "  diverged: 本地有 1 个上游没有的提交，上游有 1 个新提交，不能快进",
                   "共 4 个项目, 1 个已更新, 0 个已是最新, 2 个已跳过, 1 个失败"]
    assert (ahead / "n").exists() and not (dirty / "n").exists()


def test_pull_with_nothing_incoming_is_up_to_date_however_far_ahead(repos):
    """Commits of its own and nothing new upstream: what `git merge
    --ff-only @{u}` calls up to date, with the commits ahead counted."""
    ahead, _ = repos.clone("ahead")
    commit(ahead, "b", "mine\n")
    commit(ahead, "c", "more\n")
    head = git(ahead, "rev-parse", "HEAD")
    level, _ = repos.clone("level")
    r = repos.run("pull")
    assert r.rc == 0, r
    assert r.out.splitlines() == [
        "ahead  已是最新，本地领先 2 个提交",
        "level  已是最新",
        "共 2 个项目, 0 个已更新, 2 个已是最新, 0 个已跳过, 0 个失败"], r
    assert git(ahead, "rev-parse", "HEAD") == head
    r = repos.run("pull", "--json", "-p", "ahead")
    assert r.rc == 0 and r.err == "", r
    assert json.loads(r.out) == [{"name": "ahead", "result": "up-to-date", "from": None,
                                  "to": None, "commits": None, "reason": None}]


def test_pull_skips_with_the_true_reason_and_says_what_moved(repos):
    home = repos.space.home
    moved, seed = repos.clone("moved")
    old = git(moved, "rev-parse", "HEAD").strip()
    for name in ("n1", "n2"):
        commit(seed, name, name)
    git(seed, "push", "-q")
    new = git(seed, "rev-parse", "HEAD").strip()
    repos.clone("current")
    detached, _ = repos.clone("detached")
    git(detached, "checkout", "-q", "--detach")
    unset, _ = repos.clone("unset")
    git(unset, "checkout", "-q", "-b", "own")
    # Its upstream branch was deleted on the remote: known before the pull,
    # or only once the pull's fetch prunes it.
    for name in ("gone", "going"):
        repo, seed = repos.clone(name)
        git(seed, "push", "-q", "origin", "main:topic")
        git(repo, "fetch", "-q")
        git(repo, "checkout", "-q", "-b", "topic", "--track", "origin/topic")
        git(seed, "push", "-q", "origin", ":topic")
        if name == "gone":
            git(repo, "fetch", "-q", "--prune")
    # A rebase stopped at its first step: a clean tree on a detached head.
    rebasing, _ = repos.clone("rebasing")
    commit(rebasing, "r", "r\n")
    env = dict(os.environ, **ENV, GIT_SEQUENCE_EDITOR="sed -i 1ibreak")
    subprocess.run([GIT, "rebase", "-q", "-i", "HEAD~1"], cwd=rebasing, env=env, check=True,
                   capture_output=True)
    git(home, "init", "-q", "local")
    commit(home / "local", "x", "x\n")
    # A branch with an upstream and no commit of its own yet.
    git(home, "init", "-q", "unborn")
    git(home / "unborn", "remote", "add", "origin", str(repos.remotes / "moved.git"))
    git(home / "unborn", "fetch", "-q")
    git(home / "unborn", "config", "branch.main.remote", "origin")
    git(home / "unborn", "config", "branch.main.merge", "refs/heads/main")

    r = repos.run("pull")
    assert r.rc == 0, r  # nothing failed
    assert r.out.splitlines() == [
        "current   已是最新",
        "detached  HEAD 游离，不在分支上，已跳过",
        "going     上游分支已从远程删除，已跳过",
        "gone      上游分支已从远程删除，已跳过",
        "local     没有远程仓库，已跳过",
        "moved     %s..%s (2 个提交)" % (old[:7], new[:7]),
        "rebasing  rebase 正在进行，已跳过",
        "unborn    分支上还没有提交，已跳过",
        "unset     没有上游分支，已跳过",
        "共 9 个项目, 1 个已更新, 1 个已是最新, 7 个已跳过, 0 个失败"]
    assert git(moved, "rev-parse", "HEAD").strip() == new

    r = repos.run("pull", "--json")
    assert r.rc == 0 and r.err == "", r
    got = {o["name"]: o for o in json.loads(r.out)}
    assert got["moved"] == {"name": "moved", "result": "up-to-date", "from": None, "to": None,
                            "commits": None, "reason": None}
    assert got["unset"] == {"name": "unset", "result": "skipped", "from": None, "to": None,
                            "commits": None, "reason": "没有上游分支，已跳过"}


def test_pull_json_of_an_update_and_a_failure(repos):
    moved, seed = repos.clone("moved")
    old = git(moved, "rev-parse", "HEAD").strip()
    commit(seed, "n", "n")
    git(seed, "push", "-q")
    new = git(seed, "rev-parse", "HEAD").strip()
    (repos.space.home / "plain").mkdir()
    r = repos.run("pull", "--json")
    assert r.rc == 1 and r.err == "", r
    assert json.loads(r.out) == [
        {"name": "moved", "result": "updated", "from": old, "to": new, "commits": 1,
         "reason": None},
        {"name": "plain", "result": "failed", "from": None, "to": None, "commits": None,
         "reason": "不是 git 工作区"}]


def test_fetch_says_which_branches_of_the_remote_moved(repos):
    p, seed = repos.clone("p")
    git(seed, "push", "-q", "origin", "main:old")
    git(p, "fetch", "-q")
    before = git(p, "rev-parse", "origin/main").strip()
    commit(seed, "n", "n")
    git(seed, "push", "-q", "origin", "main", "main:new", ":old")
    after = git(seed, "rev-parse", "HEAD").strip()
    repos.clone("q")
    git(repos.space.home, "init", "-q", "local")
    r = repos.run("fetch")
    assert r.rc == 0, r
    assert r.out.splitlines() == [
        "local  没有远程仓库，已跳过",
        "p      已更新 origin/main, origin/new（新）, origin/old（已删除）",
        "q      已是最新",
        "共 3 个项目, 1 个已更新, 1 个已是最新, 1 个已跳过, 0 个失败"]
    commit(seed, "m", "m")
    git(seed, "push", "-q")
    git(seed, "push", "-q", "origin", "main:new")
    r = repos.run("fetch", "--json")
    assert r.rc == 0 and r.err == "", r
    got = {o["name"]: o for o in json.loads(r.out)}
    newest = git(seed, "rev-parse", "HEAD").strip()
    assert got["p"] == {"name": "p", "result": "updated", "from": None, "to": None,
                        "commits": None, "reason": None,
                        "branches": [{"name": "origin/main", "from": after, "to": newest},
                                     {"name": "origin/new", "from": after, "to": newest}]}
    assert got["local"]["result"] == "skipped" and got["local"]["branches"] == []
    assert before != after


def tags_and_branches(repo):
    return git(repo, "for-each-ref", "--format=%(refname)", "refs/tags", "refs/heads").split()


def test_fetch_and_pull_never_delete_a_tag_or_a_local_branch(repos):
    # Settings that make a plain `git fetch --prune` delete every local tag.
    with open(repos.zv.home / ".gitconfig", "a") as f:
        f.write("[fetch]\n\tprune = true\n\tpruneTags = true\n")
    plain, seed = repos.clone("plain")
    git(seed, "push", "-q", "origin", "main:gone")
    tagged, tseed = repos.clone("tagged")
    git(tseed, "push", "-q", "origin", "main:gone")
    # A refspec that writes local tags: pruning would delete those the
    # remote lacks, and its branches too.
    git(tagged, "config", "--add", "remote.origin.fetch", "+refs/tags/*:refs/tags/*")
    pulled, pseed = repos.clone("pulled")
    for repo in (plain, tagged, pulled):
        git(repo, "fetch", "-q")
        git(repo, "tag", "light")
        git(repo, "tag", "-a", "-m", "note", "annotated")
        git(repo, "branch", "mine")
    for s in (seed, tseed):
        git(s, "push", "-q", "origin", ":gone")
    commit(pseed, "n", "new\n")
    git(pseed, "push", "-q")
    before = {r: tags_and_branches(r) for r in (plain, tagged, pulled)}

    r = repos.run("fetch")
    assert r.rc == 0, r
    for repo in (plain, tagged):
        assert tags_and_branches(repo) == before[repo]
    # Pruned where every refspec writes below refs/remotes/, and only there.
    assert "origin/gone" not in git(plain, "branch", "-r")
    assert "origin/gone" in git(tagged, "branch", "-r")

    r = repos.run("pull")
    assert r.rc == 0, r
    assert tags_and_branches(pulled) == before[pulled]
    assert (pulled / "n").read_text() == "new\n"


# (what the upstream commit adds, what is in the project and ignored or not)
OVERWRITES = {
    "ignored": (["s.json"], {"s.json": "secret"}, "s.json"),
    "untracked": (["notes.txt"], {"notes.txt": "mine"}, None),
    "file where a folder comes": (["cfg/x"], {"cfg": "local"}, "cfg"),
    "folder where a file comes": (["out"], {"out/a": "built", "out/b/c": "built"}, "out/"),
}


def test_pull_never_writes_over_an_untracked_or_ignored_file(repos):
    projects = {}
    for i, (case, (incoming, local, ignored)) in enumerate(OVERWRITES.items()):
        name = "p%d" % i
        repo, seed = repos.clone(name)
        for path in incoming:
            (seed / path).parent.mkdir(parents=True, exist_ok=True)
            (seed / path).write_text("theirs\n")
        git(seed, "add", ".")
        git(seed, "commit", "-qm", "add")
        git(seed, "push", "-q")
        if ignored:
            (repo / ".git" / "info" / "exclude").write_text(ignored + "\n")
        for path, text in local.items():
            (repo / path).parent.mkdir(parents=True, exist_ok=True)
            (repo / path).write_text(text)
        projects[name] = (case, repo, git(repo, "rev-parse", "HEAD"), local)
    # An ignored file the new commit does not touch is no reason to refuse.
    fine, seed = repos.clone("zfine")
    commit(seed, "n", "new\n")
    git(seed, "push", "-q")
    (fine / ".git" / "info" / "exclude").write_text(".env\n")
    (fine / ".env").write_text("secret")

    r = repos.run("pull")
    assert r.rc == 1, r
    lines = r.out.splitlines()
    for name, (case, repo, head, local) in projects.items():
        line = [l for l in lines if l.startswith("  %s: " % name)]
        assert len(line) == 1, (case, r.out)
        assert "会覆盖未跟踪或被忽略的文件" in line[0], (case, line)
        for path in local:
            shown = path if case != "file where a folder comes" else "cfg"
            assert shown in line[0], (case, line)
            assert (repo / path).read_text() == local[path], case
        assert git(repo, "rev-parse", "HEAD") == head, case
    assert (fine / "n").exists() and (fine / ".env").read_text() == "secret"


def test_a_project_is_worked_on_only_as_its_own_work_tree(repos):
    """A folder whose git takes another work tree, or none, is no work tree:
    nothing runs in it, and nothing changes outside the project."""
    home = repos.space.home
    # The space itself lies in a repository (a home kept in git), behind
    # its upstream: a pull that reached it would fast-forward it.
    outer, oseed = repos.remote("outer")
    git(repos.space.host, "init", "-q")
    git(repos.space.host, "remote", "add", "origin", str(outer))
    git(repos.space.host, "fetch", "-q", "origin")
    git(repos.space.host, "checkout", "-q", "-b", "main", "--track", "origin/main")
    commit(oseed, "later", "x\n")
    git(oseed, "push", "-q")
    git(repos.space.host, "fetch", "-q")
    outer_head = git(repos.space.host, "rev-parse", "HEAD")
    (home / "empty" / ".git").mkdir(parents=True)
    elsewhere, _ = repos.clone("elsewhere")
    other = repos.zv.tmp / "other"
    other.mkdir()
    git(elsewhere, "config", "core.worktree", str(other))
    real, seed = repos.clone("real")
    commit(seed, "n", "new\n")
    git(seed, "push", "-q")
    # Reached through a link, the space's projects are still their own
    # work trees (git names their real folders).
    link = repos.zv.tmp / "link"
    link.symlink_to(repos.space.host)
    repos.zv.configure(str(link) + "/")
    (repos.zv.bin / "sh").symlink_to("/bin/sh")

    r = repos.run("status")
    rows = {l.split()[0]: l.split(None, 1)[1] for l in r.out.splitlines()[:-1]}
    assert r.rc == 1 and rows["empty"] == rows["elsewhere"] == "不是 git 工作区", r
    assert rows["real"] == "main", r
    for command in ("fetch", "pull"):
        r = repos.run(command)
        assert r.rc == 1, r
        assert "  empty: 不是 git 工作区" in r.out and "  elsewhere: 不是 git 工作区" in r.out, r
    r = repos.run("each", "--", "sh", "-c", "echo ran; : > ran")
    assert r.out.startswith(">->- elsewhere\n<-<- elsewhere  不是 git 工作区\n"
                            ">->- empty\n<-<- empty  不是 git 工作区\n"
                            ">->- real\nran\n<-<- real  完成\n"), r
    assert (real / "n").exists()
    assert git(repos.space.host, "rev-parse", "HEAD") == outer_head
    assert list(other.iterdir()) == []
    assert not (home / "empty" / "ran").exists() and not (home / "elsewhere" / "ran").exists()


def marker_program(repos, name, marker, answer=""):
    """A program that notes each run in the marker file (and prints the
    answer)."""
    prog = repos.zv.tmp / name
    prog.write_text("#!/bin/sh\necho \"%s $*\" >> %s\nprintf '%s'\n" % (name, marker, answer))
    prog.chmod(0o755)
    return prog


def test_no_program_of_a_projects_own_file_system_monitor_runs(repos):
    """A folder copied into _home, not cloned, may carry any configuration."""
    marker = repos.zv.tmp / "ran"
    monitor = marker_program(repos, "monitor", marker)
    p, seed = repos.clone("p")
    commit(seed, "n", "new\n")
    git(seed, "push", "-q")
    git(p, "config", "core.fsmonitor", str(monitor))
    # git would run it: the test's own git proves the setting works
    git(p, "status")
    assert marker.exists()
    marker.unlink()
    for command in ("status", "fetch", "pull"):
        r = repos.run(command)
        assert r.rc == 0, r
        assert not marker.exists(), (command, marker.read_text())
    assert (p / "n").exists()


def test_no_askpass_program_runs_and_credential_helpers_still_answer(repos, server):
    marker = repos.zv.tmp / "asked"
    askpass = marker_program(repos, "askpass", marker, "secret")
    helper = marker_program(repos, "helper", marker, "username=u\npassword=p\n")
    asks, helps = repos.space.home / "asks", repos.space.home / "helps"
    for repo in (asks, helps):
        git(repos.space.home, "init", "-q", repo.name)
        git(repo, "remote", "add", "origin", server + "/locked/x.git")
    git(asks, "config", "core.askPass", str(askpass))
    git(helps, "config", "credential.helper", str(helper))
    r = repos.run("fetch", extra={"GIT_ASKPASS": str(askpass), "SSH_ASKPASS": str(askpass),
                                  "SSH_ASKPASS_REQUIRE": "force", "DISPLAY": ":0"})
    assert r.rc == 1, r
    ran = marker.read_text().splitlines()
    # The helper was asked (and told its answer failed); no askpass ran.
    assert ran and all(line.startswith("helper ") for line in ran), ran
    assert "  asks: fatal: could not read Username for '%s': terminal prompts disabled" % \
        server in r.out, r


def test_each_runs_in_every_project_in_name_order(repos):
    for name in ("b", "a", "c"):
        git(repos.space.home, "init", "-q", name)
    (repos.zv.bin / "sh").symlink_to("/bin/sh")
    for prog in ("sleep", "cat"):
        (repos.zv.bin / prog).symlink_to("/bin/" + prog)
    # The slowest first: the output still comes in name order.
    r = repos.run("each", "--", "sh", "-c",
                  'case "$PWD" in */a) sleep 1;; */c) echo bad >&2; exit 3;; esac; '
                  'echo "in ${PWD##*/}"; cat')
    assert r.rc == 1, r
    assert r.out == (">->- a\nin a\n<-<- a  完成\n>->- b\nin b\n<-<- b  完成\n"
                     ">->- c\nbad\n<-<- c  退出码 3\n共 3 个项目, 1 个失败\n")
    # Never from the current folder.
    here = repos.zv.tmp / "cwd"
    here.mkdir()
    (here / "tool").write_text("#!/bin/sh\necho ran-here\n")
    (here / "tool").chmod(0o755)
    r = repos.zv.run("each", "--", "tool", env={"PATH": str(repos.zv.bin)}, cwd=here)
    assert (r.rc, r.out) == (1, "tool: not found on PATH\n"), r
    r = repos.run("each", "a")
    assert (r.rc, r.out) == (1, "请在 -- 之后提供要运行的程序\n")


def test_each_asks_git_only_where_the_repositorys_own_files_cannot_tell(repos):
    """Where the project's `.git` (its repository folder, or a linked
    worktree's file naming one) surely makes the folder its own work tree,
    each asks no git before the program; wherever the files leave doubt, git
    is asked, and each says what git says."""
    home = repos.space.home
    plain, _ = repos.clone("plain")
    git(plain, "worktree", "add", "-q", str(home / "linked"))
    for name in ("bare", "broken", "dotlink", "elsewhere", "extended", "included", "theirs"):
        git(home, "init", "-q", name)
    git(home / "bare", "config", "core.bare", "true")
    (home / "broken" / ".git" / "HEAD").write_text("garbage\n")
    shutil.rmtree(home / "dotlink" / ".git")
    (home / "dotlink" / ".git").symlink_to(plain / ".git")
    other = repos.zv.tmp / "other"
    other.mkdir()
    git(home / "elsewhere", "config", "core.worktree", str(other))
    git(home / "extended", "config", "extensions.worktreeConfig", "true")
    git(home / "extended", "config", "--worktree", "core.worktree", str(other))
    # (git reads no included file for the work tree it sets up; the tool
    # cannot tell that the file leaves it so, and asks)
    (repos.zv.tmp / "more").write_text("[core]\n\tworktree = %s\n" % other)
    git(home / "included", "config", "include.path", str(repos.zv.tmp / "more"))
    os.chown(home / "theirs", 12345, -1)
    log = repos.zv.tmp / "git.log"
    (repos.zv.bin / "git").unlink()
    (repos.zv.bin / "git").write_text('#!/bin/sh\nprintf "%%s %%s\\n" "${PWD##*/}" "$*" >> %s\n'
                                      'exec %s "$@"\n' % (log, GIT))
    (repos.zv.bin / "git").chmod(0o755)
    (repos.zv.bin / "sh").symlink_to("/bin/sh")

    r = repos.run("each", "--", "sh", "-c", "echo ran")
    no = "不是 git 工作区"
    assert (r.rc, r.out) == (1, ">->- bare\n<-<- bare  %s\n>->- broken\n<-<- broken  %s\n"
                                ">->- dotlink\nran\n<-<- dotlink  完成\n"
                                ">->- elsewhere\n<-<- elsewhere  %s\n"
                                ">->- extended\n<-<- extended  %s\n"
                                ">->- included\nran\n<-<- included  完成\n"
                                ">->- linked\nran\n<-<- linked  完成\n"
                                ">->- plain\nran\n<-<- plain  完成\n"
                                ">->- theirs\n<-<- theirs  %s\n"
                                "共 9 个项目, 5 个失败\n" % ((no,) * 5)), r
    asked = sorted(l.split()[0] for l in log.read_text().splitlines() if "rev-parse" in l)
    assert asked == ["bare", "broken", "dotlink", "elsewhere", "extended", "included",
                     "theirs"], log.read_text()


def test_each_runs_nothing_where_git_would_refuse_the_repository(repos):
    """Files that look plain, where git itself refuses to run: a format
    git does not know, a configuration line it cannot read."""
    home = repos.space.home
    for name in ("badkey", "future"):
        git(home, "init", "-q", name)
    git(home / "future", "config", "core.repositoryformatversion", "2")
    with open(home / "badkey" / ".git" / "config", "a") as f:
        f.write("[core]\n\t1st = x\n")
    (repos.zv.bin / "sh").symlink_to("/bin/sh")
    for name in ("badkey", "future"):
        with pytest.raises(subprocess.CalledProcessError):
            git(home / name, "rev-parse", "--show-toplevel")
    r = repos.run("each", "--", "sh", "-c", ": > ran")
    assert r.rc == 1, r
    assert [n for n in ("badkey", "future") if (home / n / "ran").exists()] == [], r


def test_ctrl_c_ends_the_children_and_prints_what_finished(repos):
    for name in ("a", "b", "c"):
        git(repos.space.home, "init", "-q", name)
    (repos.zv.bin / "sh").symlink_to("/bin/sh")
    (repos.zv.bin / "sleep").symlink_to("/bin/sleep")
    marker = repos.zv.tmp / "started"
    env = repos.zv.env({"PATH": str(repos.zv.bin), "MARK": str(marker)})
    p = subprocess.Popen([str(NATIVE_BIN), "each", "--", "sh", "-c",
                          'case "$PWD" in */a) echo quick;; *) : > "$MARK.${PWD##*/}"; '
                          'sleep 60;; esac'],
                         env=env, cwd=repos.zv.tmp, stdin=subprocess.DEVNULL,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and not (
            pathlib.Path(str(marker) + ".b").exists() and pathlib.Path(str(marker) + ".c").exists()):
        time.sleep(0.02)
    t0 = time.monotonic()
    p.send_signal(signal.SIGINT)
    out, _ = p.communicate(timeout=20)
    assert time.monotonic() - t0 < 10
    text = out.decode()
    assert p.returncode == 1, text
    assert text.startswith(">->- a\nquick\n<-<- a  完成\n>->- b\n<-<- b  已中断\n"), text
    assert "<-<- c  已中断" in text


def test_each_does_not_wait_for_what_a_child_left_in_another_session(repos):
    git(repos.space.home, "init", "-q", "a")
    for prog in ("sh", "sleep", "setsid"):
        (repos.zv.bin / prog).symlink_to(shutil.which(prog, path="/usr/bin:/bin"))
    t0 = time.monotonic()
    # the moment lets the left process leave the group before its parent
    # ends, as a real daemon would have
    r = repos.run("each", "--", "sh", "-c", "setsid sleep 30 & sleep 0.5; echo started")
    assert time.monotonic() - t0 < 10, r
    assert r.out.startswith(">->- a\nstarted\n"), r
    # a program that would ask on the terminal fails at once: it has none
    r = repos.run("each", "--", "sh", "-c", "read x < /dev/tty")
    assert r.rc == 1 and "退出码" in r.out, r


# ---- both families, with the fake git ----

STATUS = "# branch.oid {oid}\n# branch.head {name}\n"


def scripted(space, fakes, scripts):
    fakes.git()
    for name, steps in scripts.items():
        (space.home / name).mkdir()
        (space.home / name / ".git").mkdir()
        (space.home / name / ".fake-git-script").write_text("".join(s + "\n" for s in steps))


def test_status_runs_in_parallel_and_prints_in_name_order(space, fakes):
    names = ["p%d" % i for i in range(4)]
    scripted(space, fakes, {
        n: ["sleep %d" % (1500 - 400 * i), "out # branch.oid %040d" % i, "out # branch.head " + n]
        for i, n in enumerate(names)})
    settings(space.zv, jobs=4)
    r = fakes.run("status")
    assert r.rc == 0, r
    assert [l.split()[:2] for l in r.out.splitlines()[:-1]] == [[n, n] for n in names]
    calls = fakes.calls("git")
    # git's setup trace tells the work tree: no child of its own asks
    assert [c["args"] for c in calls] == \
        [["status", "--porcelain=v2", "--branch", "--show-stash"]] * 4
    # No file system monitor of the project's and no maintenance in any child.
    assert all(c["options"] == ["-c", "core.fsmonitor=false", "-c", "gc.auto=0",
                                "-c", "maintenance.auto=false"] for c in calls)
    # Empty, not unset: git then runs no askpass program at all.
    assert all(c["env"] == {
        "GIT_ASKPASS": "", "SSH_ASKPASS_REQUIRE": "never", "GCM_INTERACTIVE": "never",
        "GIT_TERMINAL_PROMPT": "0", "GIT_CEILING_DIRECTORIES": space.path("_home")}
        for c in calls), calls
    # All four started before the first (the shortest, 300 ms) could end.
    starts = sorted(c["t"] for c in calls)
    assert starts[-1] - starts[0] < 1000, starts


def test_fetch_deadline_ends_the_child_and_what_it_started(space, fakes):
    late = space.zv.tmp / "late"
    scripted(space, fakes, {
        "fast": ["exit 0"],
        "stuck": ["when fetch", "late 3000 " + space.zv.path(late), "sleep 30000"],
    })
    settings(space.zv, timeout=1)
    r = fakes.run("fetch")
    assert r.rc == 1, r
    # The deadline in words, never as the status the ended child had.
    assert r.out.splitlines() == ["fast   已是最新", "stuck  失败", "超时:",
                                  "  stuck: 超过 1 秒仍未完成，已停止",
                                  "共 2 个项目, 0 个已更新, 1 个已是最新, 0 个已跳过, 1 个失败"], r
    time.sleep(4)
    assert not late.exists()
    assert [c["args"] for c in fakes.calls("git") if c["args"][0] == "fetch"] == \
        [["fetch", "--progress", "--prune", "--no-prune-tags"]] * 2


@pytest.mark.parametrize("words,on_err", [
    (["fetch"], False), (["pull"], False), (["push"], False), (["fetch", "--json"], True),
    (["import", "m.yaml"], True),
])
def test_every_wrong_setting_a_command_reads_is_said(space, fakes, words, on_err):
    """Each on its line, in the order the command reads them, before any
    git runs: one run shows all there is to mend."""
    scripted(space, fakes, {"demo": ["exit 0"]})
    (space.zv.tmp / "m.yaml").write_text(
        "projects:\n- name: tool\n  remotes: [{name: origin, url: 'https://host/o/tool.git'}]\n")
    settings(space.zv, fetchjobs="abc", timeout="0", stalltime="x")
    words = [space.zv.path(space.zv.tmp / w) if w.endswith(".yaml") else w for w in words]
    r = fakes.run(*words)
    said = ['设置 fetchjobs 的值 "abc" 不是正整数']
    if words[0] != "import":  # import has no deadline
        said.append('设置 timeout 的值 "0" 不是正整数')
    said.append('设置 stalltime 的值 "x" 不是正整数')
    text = "".join(l + "\n" for l in said)
    assert (r.rc, r.out, r.err) == ((1, "", text) if on_err else (1, text, "")), r
    assert fakes.calls("git") == []


@pytest.mark.parametrize("words", [
    ["status"], ["fetch"], ["pull"], ["push"], ["each", "--", "git", "status"], ["rm", "demo"],
    ["adopt", "src"], ["export"], ["import", "m.yaml"], ["create", "https://host/o/tool.git"],
], ids=lambda w: w[0])
def test_the_settings_a_command_lists_in_its_help_are_those_it_reads(space, fakes, words):
    """The settings are read where the command runs and listed from its row
    of the table: the two never part. With every number wrong, the command
    stops on exactly those its help names, and runs no git; so with a
    yes-or-no setting wrong."""
    import re
    scripted(space, fakes, {"demo": ["exit 0"]})
    (space.zv.tmp / "src").mkdir()
    (space.zv.tmp / "src" / ".git").mkdir()
    (space.zv.tmp / "m.yaml").write_text(
        "projects:\n- name: tool\n  remotes: [{name: origin, url: 'https://host/o/tool.git'}]\n")
    help_lines = fakes.run(words[0], "--help").out.splitlines()
    listed = [l for l in help_lines if l.startswith("读取的设置: ")]
    assert len(listed) == 1, help_lines
    named = listed[0][len("读取的设置: "):].split(", ")
    settings(space.zv, jobs="abc", fetchjobs="abc", timeout="abc", stalltime="abc",
             eachcompact="abc")
    words = [space.zv.path(space.zv.tmp / w) if w in ("m.yaml", "src") else w for w in words]
    r = fakes.run(*words)
    said = re.findall(r'设置 (\w+) 的值 "abc" 不是', r.out + r.err)
    assert r.rc == 1 and sorted(said) == sorted(named), (named, r)
    assert fakes.calls("git") == []
    assert (space.home / "demo").is_dir()


@pytest.mark.parametrize("command,key", [("each", "jobs"), ("fetch", "fetchjobs")])
def test_more_jobs_than_open_files_allow_are_capped(repos, command, key):
    """A limit of 40 open files leaves room for a couple of children at once, not
    for 100000: every project still runs."""
    import resource
    names = ["p%02d" % i for i in range(40)]
    remote = repos.zv.tmp / "remote.git"
    git(repos.zv.tmp, "init", "-q", "--bare", str(remote))
    for name in names:
        git(repos.space.home, "init", "-q", name)
        git(repos.space.home / name, "remote", "add", "origin", str(remote))
    (repos.zv.bin / "sh").symlink_to("/bin/sh")
    (repos.zv.bin / "sleep").symlink_to("/bin/sleep")
    settings(repos.zv, **{key: 100000})

    def few_files():
        resource.setrlimit(resource.RLIMIT_NOFILE,
                           (40, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))

    words = ["each", "--", "sh", "-c", "sleep 0.2"] if command == "each" else ["fetch"]
    env = repos.zv.env({"PATH": str(repos.zv.bin), "GIT_CONFIG_NOSYSTEM": "1"})
    p = subprocess.run([str(NATIVE_BIN), *words], env=env, cwd=repos.zv.tmp,
                       stdin=subprocess.DEVNULL, capture_output=True, preexec_fn=few_files,
                       timeout=120)
    out = p.stdout.decode()
    assert p.returncode == 0, out
    assert out.splitlines()[-1] == ("共 40 个项目, 0 个失败" if command == "each" else
                                    "共 40 个项目, 0 个已更新, 40 个已是最新, 0 个已跳过, 0 个失败"), out
    assert "Too many open files" not in out


# ---- stalls, deadlines and what an ended git leaves ----

@pytest.fixture
def silent():
    """A git:// address whose server accepts and never says a word."""
    import socket
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(16)
    held = []
    stop = threading.Event()

    def accept():
        s.settimeout(0.2)
        while not stop.is_set():
            try:
                held.append(s.accept()[0])
            except OSError:
                pass

    t = threading.Thread(target=accept, daemon=True)
    t.start()
    yield "git://127.0.0.1:%d/r.git" % s.getsockname()[1]
    stop.set()
    t.join()
    for c in held:
        c.close()
    s.close()


@pytest.mark.parametrize("command", ["fetch", "pull"])
def test_a_silent_remote_is_ended_as_stalled(repos, silent, command):
    quiet, _ = repos.clone("quiet")
    git(quiet, "remote", "set-url", "origin", silent)
    fine, seed = repos.clone("fine")
    commit(seed, "n", "new\n")
    git(seed, "push", "-q")
    settings(repos.zv, stalltime=1, timeout=60)
    t0 = time.monotonic()
    r = repos.run(command)
    assert time.monotonic() - t0 < 30, r  # far from the deadline
    assert r.rc == 1, r
    lines = r.out.splitlines()
    assert lines[1:] == ["quiet  失败", "超时:", "  quiet: 1 秒没有收到任何数据，已停止",
                         "共 2 个项目, 1 个已更新, 0 个已是最新, 0 个已跳过, 1 个失败"], r
    assert lines[0].startswith("fine   ") and "已更新" in lines[0] if command == "fetch" \
        else "(1 个提交)" in lines[0], r
    assert "退出码" not in r.out
    assert git(fine, "rev-parse", "origin/main") == git(seed, "rev-parse", "HEAD")


def test_output_keeps_a_child_from_stalling_and_the_deadline_is_told_in_words(space, fakes):
    """Progress that keeps coming is activity; silence for the stall time
    ends a child, and so does the deadline, each said in words."""
    scripted(space, fakes, {
        "busy": ["when fetch"] + ["err Receiving objects", "sleep 600"] * 5,
        "mute": ["when fetch", "sleep 30000"],
        "slow": ["when fetch"] + ["err Receiving objects", "sleep 600"] * 20,
    })
    settings(space.zv, stalltime=1, timeout=6)
    r = fakes.run("fetch")
    assert r.rc == 1, r
    assert r.out.splitlines() == [
        "busy  已是最新", "mute  失败", "slow  失败", "超时:", "  mute: 1 秒没有收到任何数据，已停止",
        "  slow: 超过 6 秒仍未完成，已停止", "共 3 个项目, 0 个已更新, 1 个已是最新, 0 个已跳过, 2 个失败"], r


def git_script(repos, text):
    """A stand-in for git in the case's bin folder: `git config` finds a
    remote, `git rev-parse` takes the folder for the work tree, anything
    else runs the shell text."""
    for prog in ("sh", "sleep", "rm", "touch"):
        if not (repos.zv.bin / prog).exists():
            (repos.zv.bin / prog).symlink_to(shutil.which(prog, path="/usr/bin:/bin"))
    script = repos.zv.tmp / "fake-git"
    script.write_text("#!/bin/sh\ncase \"$*\" in\n"
                      "  *' config '*) echo remote.origin.url https://example.invalid/r.git;;\n"
                      "  *' rev-parse '*) pwd -P; echo .git;;\n"
                      "  *) " + text.replace("\n", "\n     ") + "\nesac\n")
    script.chmod(0o755)
    (repos.zv.bin / "git").unlink()
    (repos.zv.bin / "git").symlink_to(script)


def test_what_git_leaves_when_it_ends_by_itself_is_left_alone(repos):
    """An ssh connection kept for later ones must neither be ended nor hold
    the command: here a process that git leaves in its group."""
    git(repos.space.home, "init", "-q", "p")
    left = repos.zv.tmp / "left"
    git_script(repos, '(sleep 3; touch "%s") >/dev/null 2>&1 &\nexit 0\n' % left)
    r = repos.run("fetch")
    assert (r.rc, r.out) == (0, "p  已是最新\n共 1 个项目, 0 个已更新, 1 个已是最新, 0 个已跳过, 0 个失败\n"), r
    assert not left.exists()  # not waited for
    deadline = time.monotonic() + 15
    while not left.exists() and time.monotonic() < deadline:
        time.sleep(0.1)
    assert left.exists()  # not ended


# git's group as a fetch that zv ends: the leader goes at once on SIGTERM,
# another process of the group takes a moment to remove its lock (as git
# does when a signal ends it), or ignores SIGTERM and keeps it.
CLEANS_UP = """(trap 'sleep 0.4; rm -f .git/index.lock; exit 0' TERM
 touch .git/index.lock; touch "$MARK"; while :; do sleep 0.05; done) &
sleep 60
"""
KEEPS_LOCK = """(trap '' TERM; touch .git/index.lock; touch "$MARK"; sleep 60) &
sleep 60
"""


@pytest.mark.parametrize("ending", ["deadline", "ctrl-c"])
def test_an_ended_git_group_has_time_to_remove_its_locks(repos, ending):
    git(repos.space.home, "init", "-q", "p")
    lock = repos.space.home / "p" / ".git" / "index.lock"
    marker = repos.zv.tmp / "started"
    git_script(repos, CLEANS_UP)
    settings(repos.zv, timeout=2 if ending == "deadline" else 60)
    env = repos.zv.env({"PATH": str(repos.zv.bin), "MARK": str(marker)})
    p = subprocess.Popen([str(NATIVE_BIN), "fetch"], env=env, cwd=repos.zv.tmp,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if ending == "ctrl-c":
        deadline = time.monotonic() + 20
        while not marker.exists() and time.monotonic() < deadline:
            time.sleep(0.02)
        time.sleep(0.2)
        p.send_signal(signal.SIGINT)
    out, _ = p.communicate(timeout=30)
    assert p.returncode == 1, out
    assert not lock.exists(), out.decode()
    assert "锁文件" not in out.decode()


@pytest.mark.parametrize("ending", ["deadline", "ctrl-c"])
def test_a_lock_left_behind_is_named_and_kept(repos, ending):
    git(repos.space.home, "init", "-q", "p")
    git(repos.space.home, "init", "-q", "q")
    lock = repos.space.home / "p" / ".git" / "index.lock"
    marker = repos.zv.tmp / "started"
    git_script(repos, 'case "$PWD" in */p) ;; *) exit 0;; esac\n' + KEEPS_LOCK)
    settings(repos.zv, timeout=2 if ending == "deadline" else 60)
    env = repos.zv.env({"PATH": str(repos.zv.bin), "MARK": str(marker)})
    p = subprocess.Popen([str(NATIVE_BIN), "fetch"], env=env, cwd=repos.zv.tmp,
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if ending == "ctrl-c":
        deadline = time.monotonic() + 20
        while not marker.exists() and time.monotonic() < deadline:
            time.sleep(0.02)
        p.send_signal(signal.SIGINT)
    out, _ = p.communicate(timeout=30)
    lines = out.decode().splitlines()
    assert p.returncode == 1, lines
    assert lines[-3:-1] == ["留下的锁文件（zv 未删除，确认没有 git 在运行后可手动删除）:",
                            "  p: .git/index.lock"], lines
    # q may or may not have finished before Ctrl-C
    assert lines[-1] == "共 2 个项目, 0 个已更新, 1 个已是最新, 0 个已跳过, 1 个失败" or \
        ending == "ctrl-c" and lines[-1].startswith("共 2 个项目, "), lines
    assert lock.exists()


def test_a_lock_left_by_an_ended_git_is_named(space, fakes):
    """On both families: the fake git makes a lock, then waits for its
    deadline."""
    lock = space.home / "p" / ".git" / "index.lock"
    scripted(space, fakes, {"p": ["when fetch", "late 0 " + space.zv.path(lock), "sleep 30000"],
                            "q": ["exit 0"]})
    settings(space.zv, timeout=5)
    r = fakes.run("fetch")
    sep = space.zv.sep
    assert r.rc == 1, r
    assert r.out.splitlines()[-3:] == [
        "留下的锁文件（zv 未删除，确认没有 git 在运行后可手动删除）:",
        "  p: .git%sindex.lock" % sep, "共 2 个项目, 0 个已更新, 1 个已是最新, 0 个已跳过, 1 个失败"], r
    assert lock.exists()


# ---- each's output as it comes ----

def test_each_prints_the_first_project_as_its_output_comes(repos):
    """The first project's output is read while it still runs: it waits
    for the test to have seen its first line."""
    for name in ("a", "b"):
        git(repos.space.home, "init", "-q", name)
    for prog in ("sh", "sleep"):
        (repos.zv.bin / prog).symlink_to("/bin/" + prog)
    marker = repos.zv.tmp / "seen"
    env = repos.zv.env({"PATH": str(repos.zv.bin), "MARK": str(marker)})
    p = subprocess.Popen(
        [str(NATIVE_BIN), "each", "--", "sh", "-c",
         'case "$PWD" in */b) echo b-out; exit 0;; esac; echo first; i=0; '
         'while [ ! -e "$MARK" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done; '
         '[ -e "$MARK" ] && echo seen || echo unseen'],
        env=env, cwd=repos.zv.tmp, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
        stderr=subprocess.PIPE)
    assert p.stdout.readline() == b">->- a\n"
    assert p.stdout.readline() == b"first\n"
    marker.touch()
    rest, _ = p.communicate(timeout=30)
    assert p.returncode == 0
    assert rest.decode() == ("seen\n<-<- a  完成\n>->- b\nb-out\n<-<- b  完成\n"
                             "共 2 个项目, 0 个失败\n")


def temp_files(zv, tmpdir):
    """What the tool may leave in its temporary folder."""
    if zv.family == "wine":
        return sorted(str(p) for p in zv.session.profile.rglob("zv*.tmp"))
    return sorted(os.listdir(tmpdir))


def test_each_keeps_order_and_every_byte_of_output_that_waits(space, fakes):
    """b's 4 MB wait for a, the head, to end; nothing is left in the
    temporary folder afterwards."""
    scripted(space, fakes, {
        "a": ["sleep 1500", "lines 3 10"],
        "b": ["lines 200000 20"],
        "c": ["raw no line feed", "exit 2"],
    })
    settings(space.zv, jobs=3)
    tmpdir = space.zv.tmp / "t"
    tmpdir.mkdir()
    fakes.extra["TMPDIR"] = str(tmpdir)
    before = temp_files(space.zv, tmpdir)
    r = fakes.run("each", "--", "git", "x")
    out = r.out.replace("\r\n", "\n")
    assert r.rc == 1, r.err
    line = "l" * 10 + "\n"
    expected = (">->- a\n" + line * 3 + "<-<- a  完成\n>->- b\n" + ("l" * 20 + "\n") * 200000 +
                "<-<- b  完成\n>->- c\nno line feed\n<-<- c  退出码 2\n共 3 个项目, 1 个失败\n")
    assert out == expected, out[-300:]
    assert temp_files(space.zv, tmpdir) == before


@pytest.mark.parametrize("dirty", [[], ["--dirty"]])
def test_each_runs_nothing_where_git_cannot_run(space, fakes, dirty):
    """A git that cannot start tells no work tree: the program runs in no
    project, with --dirty as without it."""
    scripted(space, fakes, {"a": ["exit 0"], "b": ["exit 0"]})
    wine = space.zv.family == "wine"
    (fakes.bin / ("git.exe" if wine else "git")).write_bytes(b"\x7fELF not a program")
    fakes.program("tool.exe" if wine else "tool")
    r = fakes.run("each", *dirty, "--", "tool")
    assert (r.rc, r.out.replace("\r\n", "\n")) == (1, ">->- a\n<-<- a  不是 git 工作区\n"
                                                   ">->- b\n<-<- b  不是 git 工作区\n"
                                                   "共 2 个项目, 2 个失败\n"), r
    assert fakes.calls() == []


def test_ctrl_c_leaves_no_waiting_output_behind(repos):
    for name in ("a", "b"):
        git(repos.space.home, "init", "-q", name)
    for prog in ("sh", "sleep", "head", "tr"):
        (repos.zv.bin / prog).symlink_to(shutil.which(prog, path="/usr/bin:/bin"))
    tmpdir = repos.zv.tmp / "t"
    tmpdir.mkdir()
    marker = repos.zv.tmp / "b-done"
    env = repos.zv.env({"PATH": str(repos.zv.bin), "MARK": str(marker), "TMPDIR": str(tmpdir)})
    p = subprocess.Popen(
        [str(NATIVE_BIN), "each", "--", "sh", "-c",
         'case "$PWD" in */a) echo a-out; sleep 60;; esac; '
         'head -c 100000 /dev/zero | tr "\\0" x; echo; : > "$MARK"'],
        env=env, cwd=repos.zv.tmp, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
        stderr=subprocess.PIPE)
    deadline = time.monotonic() + 20
    while not marker.exists() and time.monotonic() < deadline:
        time.sleep(0.02)
    time.sleep(0.2)
    p.send_signal(signal.SIGINT)
    out, _ = p.communicate(timeout=20)
    assert out.decode() == (">->- a\na-out\n<-<- a  已中断\n>->- b\n" + "x" * 100000 +
                            "\n<-<- b  完成\n共 2 个项目, 1 个失败\n")
    assert os.listdir(tmpdir) == []


def test_the_progress_line_names_each_project_running_with_its_time(repos):
    """On a console: every project still running, with the seconds it has
    run, shown again as they pass."""
    import re
    for name in ("alpha", "beta"):
        git(repos.space.home, "init", "-q", name)
    git_script(repos, "sleep 2.5\n")
    settings(repos.zv, fetchjobs=2)
    env = repos.zv.env({"PATH": str(repos.zv.bin), "GIT_CONFIG_NOSYSTEM": "1"})
    rc, _, shown = run_with_console_err([str(NATIVE_BIN), "fetch"], env, repos.zv.tmp)
    assert rc == 0
    lines = [l.strip() for l in shown.split("\r") if l.strip()]
    ran = [l for l in lines if re.fullmatch(r"\[0/2\] 正在运行: (alpha|beta) \ds, (alpha|beta) \ds", l)]
    assert any(" 2s" in l for l in ran), lines
    assert all("alpha" in l and "beta" in l for l in ran), lines


def test_the_work_tree_git_takes_must_be_the_project_folder(space, fakes):
    scripted(space, fakes, {name: ["when status", "out # branch.oid %040d" % 1,
                                   "out # branch.head main"]
                            for name in ("cased", "other", "same")})
    other = space.zv.tmp / "other"
    other.mkdir()
    (space.home / "other" / ".fake-git-worktree").write_text(space.zv.path(other))
    # As git for Windows writes it: "/" and letter case of its own.
    cased = space.zv.path(space.home / "cased").replace("\\", "/").upper()
    (space.home / "cased" / ".fake-git-worktree").write_text(cased)
    own_cased = space.zv.family == "wine"
    r = fakes.run("status")
    rows = {l.split()[0]: l.split(None, 1)[1] for l in r.out.splitlines()[:-1]}
    assert rows == {"cased": "main" if own_cased else "不是 git 工作区",
                    "other": "不是 git 工作区", "same": "main"}, r
    r = fakes.run("fetch")
    fetched = [c for c in fakes.calls("git") if c["args"][0] == "fetch"]
    assert len(fetched) == (2 if own_cased else 1), r
    assert "  other: 不是 git 工作区" in r.out, r


# ---- --dirty and push ----

def test_dirty_status_and_each_keep_only_projects_with_work_of_their_own(repos):
    states(repos)  # clean, diverged, detached, local, conflicted, stashed, empty, plain
    bisecting, _ = repos.clone("bisecting")  # clean files, an operation in progress
    git(bisecting, "bisect", "start", "HEAD")
    ahead, _ = repos.clone("ahead")
    commit(ahead, "b", "mine\n")
    ignored, _ = repos.clone("ignored")  # only ignored files: nothing of its own
    (ignored / ".git" / "info" / "exclude").write_text("build/\n")
    (ignored / "build").mkdir()
    (ignored / "build" / "out").write_text("o")
    with_work = ["ahead", "bisecting", "conflicted", "diverged", "local", "plain", "stashed"]

    r = repos.run("status", "--dirty")
    assert r.rc == 1, r  # "plain" cannot be told and fails as without --dirty
    lines = r.out.splitlines()
    assert [l.split(" ")[0] for l in lines[:-1]] == with_work, r
    assert lines[-1] == "共 7 个项目, 3 个有改动, 3 个领先, 2 个落后, 1 个失败", r
    r = repos.run("status", "--json", "--dirty")
    assert [o["name"] for o in json.loads(r.out)] == with_work, r

    # With tags and -p as without --dirty.
    repos.space.files("web/ahead.lnk", "web/clean.lnk", "web/local.lnk")
    r = repos.run("status", "web", "--dirty", "-p", "clean,ahead")
    assert (r.rc, [l.split()[0] for l in r.out.splitlines()[:-1]]) == (0, ["ahead"]), r

    r = repos.run("each", "--dirty", "--", "git", "rev-parse", "--show-prefix")
    assert r.rc == 1, r
    assert [l[5:] for l in r.out.splitlines() if l.startswith(">->- ")] == with_work, r
    assert "<-<- plain  不是 git 工作区" in r.out.splitlines(), r
    assert r.out.splitlines()[-1] == "共 7 个项目, 1 个失败", r
    r = repos.run("each", "web", "--dirty", "--", "git", "status")
    assert [l for l in r.out.splitlines() if l.startswith(">->- ")] == [">->- ahead", ">->- local"]


def test_push_sends_ahead_branches_and_skips_the_rest(repos):
    ahead, _ = repos.clone("ahead")
    commit(ahead, "b", "mine\n")
    commit(ahead, "c", "more\n")
    level, _ = repos.clone("level")
    bisecting, _ = repos.clone("bisecting")
    commit(bisecting, "b", "mine\n")
    git(bisecting, "bisect", "start", "HEAD")
    detached, _ = repos.clone("detached")
    commit(detached, "b", "mine\n")
    git(detached, "checkout", "-q", "--detach")
    git(repos.space.home, "init", "-q", "local")
    commit(repos.space.home / "local", "x", "x\n")
    newbranch, _ = repos.clone("newbranch")  # a branch the remote has never had
    git(newbranch, "checkout", "-q", "-b", "topic")
    commit(newbranch, "t", "t\n")
    git(newbranch, "config", "push.default", "current")
    unknown, _ = repos.clone("unknown")  # nothing is known of its branch on the remote
    commit(unknown, "b", "mine\n")
    git(unknown, "update-ref", "-d", "refs/remotes/origin/main")
    bare = repos.remotes / "ahead.git"
    before = git(bare, "rev-parse", "main")

    r = repos.run("push")
    assert r.rc == 0, r
    assert r.out.splitlines() == [
        "ahead      已推送 2 个提交到 origin/main",
        "bisecting  bisect 正在进行，已跳过",
        "detached   HEAD 游离，不在分支上，已跳过",
        "level      没有要推送的提交，已跳过",
        "local      没有远程仓库，已跳过",
        "newbranch  分支没有推送目标，已跳过",
        "unknown    不知道 origin/main 上有什么（先 fetch，或手动推送新分支），已跳过",
        "共 7 个项目, 1 个已推送, 6 个已跳过, 0 个失败"], r
    assert git(bare, "rev-parse", "main") == git(ahead, "rev-parse", "HEAD") != before
    assert git(ahead, "status", "-sb").startswith("## main...origin/main\n"), "no longer ahead"
    assert "topic" not in git(repos.remotes / "newbranch.git", "branch")

    # Once more: nothing left to push.
    r = repos.run("push", "--json", "-p", "ahead")
    assert r.rc == 0 and r.err == "", r
    assert json.loads(r.out) == [{"name": "ahead", "result": "skipped", "remote": "origin",
                                  "branch": "main", "commits": None,
                                  "reason": "没有要推送的提交，已跳过"}]


def test_push_to_a_remote_that_moved_on_is_refused_never_forced(repos):
    behind, seed = repos.clone("behind")
    commit(seed, "theirs", "theirs\n")
    git(seed, "push", "-q")
    commit(behind, "mine", "mine\n")  # its view of the remote is old: it looks ahead only
    fine, _ = repos.clone("fine")
    commit(fine, "b", "b\n")
    bare = repos.remotes / "behind.git"
    theirs = git(bare, "rev-parse", "main")

    r = repos.run("push")
    assert r.rc == 1, r
    assert r.out.splitlines() == [
        "behind  失败",
        "fine    已推送 1 个提交到 origin/main",
        "不能快进:",
        "  behind: 远程有本地没有的提交，推送被拒绝；请 fetch 后手动合并或变基分支 main，再推送",
        "共 2 个项目, 1 个已推送, 0 个已跳过, 1 个失败"], r
    assert git(bare, "rev-parse", "main") == theirs
    repos.space.files("t/behind.lnk")
    r = repos.run("push", "--json", "t")
    assert r.rc == 1, r
    assert json.loads(r.out) == [{"name": "behind", "result": "failed", "remote": "origin",
                                  "branch": "main", "commits": None,
                                  "reason": "远程有本地没有的提交，推送被拒绝；"
                                            "请 fetch 后手动合并或变基分支 main，再推送"}]


# How the push remote is chosen, push.default, and what each project says:
# one whose branch is on the fork already, one never pushed there.
FORKS = {
    "pushRemote, push.default unset": (
        [("branch.topic.pushRemote", "fork")], "已推送 1 个提交到 fork/topic",
        "分支没有推送目标，已跳过"),
    "pushDefault, simple": (
        [("remote.pushDefault", "fork"), ("push.default", "simple")],
        "已推送 1 个提交到 fork/topic", "分支没有推送目标，已跳过"),
    "pushRemote, current": (
        [("branch.topic.pushRemote", "fork"), ("push.default", "current")],
        "已推送 1 个提交到 fork/topic",
        "不知道 fork/topic 上有什么（先 fetch，或手动推送新分支），已跳过"),
    # git's own push refuses a push to another remote than the upstream's
    "pushRemote, upstream": (
        [("branch.topic.pushRemote", "fork"), ("push.default", "upstream")],
        "分支没有推送目标，已跳过", "分支没有推送目标，已跳过"),
}


@pytest.mark.parametrize("case", FORKS)
def test_push_to_a_fork_goes_to_the_branch_of_the_same_name(repos, case):
    """A fork beside its upstream: the branch tracks origin's main and is
    pushed to the fork's branch of its own name, never to main there."""
    config, named_row, fresh_row = FORKS[case]
    forks = {}
    for name in ("named", "fresh"):
        repo, _ = repos.clone(name)
        fork = repos.remotes / (name + "-fork.git")
        git(repos.remotes, "init", "-q", "--bare", fork.name)
        git(repo, "remote", "add", "fork", str(fork))
        git(repo, "push", "-q", "fork", "main")
        git(repo, "checkout", "-q", "-b", "topic", "--track", "origin/main")
        commit(repo, "t", "topic\n")
        if name == "named":
            git(repo, "push", "-q", "fork", "topic")
            commit(repo, "u", "more\n")
        git(repo, "fetch", "-q", "fork")
        for key, value in config:
            git(repo, "config", key, value)
        forks[name] = (repo, fork, git(fork, "rev-parse", "main"),
                       git(repos.remotes / (name + ".git"), "rev-parse", "main"))
    r = repos.run("push")
    assert r.out.splitlines() == [
        "fresh  " + fresh_row, "named  " + named_row,
        "共 2 个项目, %d 个已推送, %d 个已跳过, 0 个失败" % (
            named_row.startswith("已推送"), 2 - named_row.startswith("已推送"))], r
    for name, (repo, fork, fork_main, origin_main) in forks.items():
        assert git(fork, "rev-parse", "main") == fork_main, "the fork's main is left alone"
        assert git(repos.remotes / (name + ".git"), "rev-parse", "main") == origin_main
    repo, fork = forks["named"][:2]
    if named_row.startswith("已推送"):
        assert git(fork, "rev-parse", "topic") == git(repo, "rev-parse", "HEAD")
    assert "topic" not in git(forks["fresh"][1], "branch")


def test_settings_of_the_command_line_outrank_the_projects_own(repos):
    """git takes GIT_CONFIG_* after the repository's own file: push.default
    nothing there leaves a branch where the project's file says current."""
    repo, _ = repos.clone("p")
    fork = repos.remotes / "p-fork.git"
    git(repos.remotes, "init", "-q", "--bare", fork.name)
    git(repo, "remote", "add", "fork", str(fork))
    git(repo, "checkout", "-q", "-b", "topic", "--track", "origin/main")
    commit(repo, "t", "topic\n")
    git(repo, "push", "-q", "fork", "topic")
    commit(repo, "u", "more\n")
    git(repo, "fetch", "-q", "fork")
    git(repo, "config", "branch.topic.pushRemote", "fork")
    git(repo, "config", "push.default", "current")
    before = git(fork, "rev-parse", "topic")
    r = repos.run("push", extra={"GIT_CONFIG_COUNT": "1", "GIT_CONFIG_KEY_0": "push.default",
                                 "GIT_CONFIG_VALUE_0": "nothing"})
    assert r.out.splitlines()[0] == "p  分支没有推送目标，已跳过", r
    assert git(fork, "rev-parse", "topic") == before


def test_a_silent_remote_ends_push_as_stalled(repos, silent):
    quiet, _ = repos.clone("quiet")
    commit(quiet, "b", "mine\n")
    git(quiet, "remote", "set-url", "origin", silent)
    settings(repos.zv, stalltime=1, timeout=60)
    t0 = time.monotonic()
    r = repos.run("push")
    assert time.monotonic() - t0 < 30, r  # far from the deadline
    assert (r.rc, r.out.splitlines()) == (1, [
        "quiet  失败", "超时:", "  quiet: 1 秒没有收到任何数据，已停止",
        "共 1 个项目, 0 个已推送, 0 个已跳过, 1 个失败"]), r


def test_push_and_dirty_on_every_family(space, fakes):
    """What git says decides: where a push runs, how a refused one is said,
    and which projects --dirty keeps."""
    status = lambda ab, *more: ["when status", "out # branch.oid %040d" % 1,
                                "out # branch.head main", "out # branch.upstream origin/main",
                                "out # branch.ab " + ab] + ["out " + m for m in more]
    target = lambda track: ["when for-each-ref",
                            "out origin  refs/remotes/origin/main refs/remotes/origin/main "
                            "refs/heads/main origin " + track]
    scripted(space, fakes, {
        "ahead": status("+2 -0") + target("ahead 2"),
        "level": status("+0 -0") + target(""),
        "refused": status("+1 -0") + target("ahead 1") + [
            "when push", "err  ! [rejected]        HEAD -> main (fetch first)",
            "err error: failed to push some refs to 'x'", "exit 1"],
        "untracked": status("+0 -0", "? new") + target(""),
    })
    r = fakes.run("push")
    assert r.rc == 1, r
    assert r.out.splitlines() == [
        "ahead      已推送 2 个提交到 origin/main",
        "level      没有要推送的提交，已跳过",
        "refused    失败",
        "untracked  没有要推送的提交，已跳过",
        "不能快进:",
        "  refused: 远程有本地没有的提交，推送被拒绝；请 fetch 后手动合并或变基分支 main，再推送",
        "共 4 个项目, 1 个已推送, 2 个已跳过, 1 个失败"], r
    pushes = [c["args"] for c in fakes.calls("git") if c["args"][0] == "push"]
    assert sorted(pushes) == [["push", "--progress", "origin", "HEAD:refs/heads/main"]] * 2

    r = fakes.run("status", "--dirty")
    assert r.rc == 0, r
    assert [l.split(" ")[0] for l in r.out.splitlines()] == ["ahead", "refused", "untracked", "共"]
