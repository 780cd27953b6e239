"""zv rm: a project removed only when no work of it exists nowhere else.

POSIX: real git (linked into the case's own bin folder, the only folder on
PATH) for each reason to refuse, the typed confirmation on a
pseudo-terminal, `--yes`, the refusal without a console, and links.
Wine: the fake git reporting a clean, pushed project, scripted per call,
for read-only files, a file another Windows program holds open, and the
shortcuts.
"""
import os
import pty
import re
import select
import shutil
import subprocess
import time

import pytest

from conftest import CLIPCHECK, Fakes, Space
from repos_helpers import ENV, GIT, Git, commit, git

REFUSED = "未删除任何东西，原因:"
NEEDS_YES = "标准输入不是终端，未删除；确认删除请在项目名后加 --yes\n"
NOT_CONFIRMED = "输入与项目名不符，未删除"
HOLDOPEN = CLIPCHECK.parent / "holdopen.exe"


@pytest.fixture
def repos(posix):
    host, location = posix.space()
    return Git(posix, Space(posix, host, location))


def shortcuts(space, name):
    """The project's shortcut at the top and in two tags, and a tag without it."""
    space.files(name + ".lnk", "web/%s.lnk" % name, "go/%s.lnk" % name, "other/x.lnk")
    return {name + ".lnk", "web/%s.lnk" % name, "go/%s.lnk" % name}


def snapshot(folder):
    return sorted(str(p.relative_to(folder)) for p in folder.rglob("*"))


# ---- POSIX, real git: every reason to refuse ----

def staged(p, seed):
    (p / "a").write_text("two\n")
    git(p, "add", "a")


def unstaged(p, seed):
    (p / "a").write_text("two\n")


def untracked(p, seed):
    (p / "new").write_text("n")


def stashed(p, seed):
    (p / "a").write_text("two\n")
    git(p, "stash", "-q")


def attempt(p, *args):
    """A git command that stops on a conflict: its failure is the point."""
    subprocess.run([GIT, *args], cwd=p, capture_output=True, timeout=30,
                   env=dict(os.environ, **ENV, HOME=str(p), GIT_CONFIG_GLOBAL="/dev/null"))


def merging(p, seed):
    commit(seed, "a", "theirs\n")
    git(seed, "push", "-q")
    commit(p, "a", "mine\n")
    git(p, "fetch", "-q")
    attempt(p, "merge", "-q", "origin/main")


def rebasing(p, seed):
    merging(p, seed)
    git(p, "merge", "--abort")
    attempt(p, "rebase", "origin/main")


def cherry_picking(p, seed):
    git(p, "checkout", "-q", "-b", "side")
    commit(p, "a", "side\n")
    git(p, "push", "-q", "origin", "side")
    git(p, "checkout", "-q", "main")
    commit(seed, "a", "theirs\n")
    git(seed, "push", "-q")
    git(p, "pull", "-q", "--ff-only")
    attempt(p, "cherry-pick", "side")


def bisecting(p, seed):
    git(p, "bisect", "start")


def reverting(p, seed):
    commit(p, "r", "one\n")
    commit(p, "r", "two\n")
    git(p, "push", "-q")
    attempt(p, "revert", "--no-edit", "HEAD~1")


def local_branch(p, seed):
    git(p, "checkout", "-q", "-b", "topic")
    commit(p, "t", "t\n")
    git(p, "checkout", "-q", "main")


def ahead_and_tagged(p, seed):
    commit(p, "b", "b\n")
    git(p, "tag", "light")
    git(p, "tag", "-a", "-m", "m", "v1")


def tag_on_no_branch(p, seed):
    """A tag of the remote's on a commit no branch holds: git cannot tell
    that it was pushed without the network."""
    git(seed, "checkout", "-q", "--detach")
    commit(seed, "d", "d\n")
    git(seed, "tag", "release")
    git(seed, "push", "-q", "origin", "release")
    git(p, "fetch", "-q", "--tags")


def detached(p, seed):
    git(p, "checkout", "-q", "--detach")
    commit(p, "d", "d\n")


def with_worktree(p, seed):
    git(p, "worktree", "add", "-q", str(p.parent.parent.parent / "wt"))


REFUSALS = [
    (staged, ["  有改动:", "    已暂存 1"]),
    (unstaged, ["  有改动:", "    未暂存 1"]),
    (untracked, ["  有改动:", "    未跟踪 1"]),
    (stashed, ["  有 1 个 stash"]),
    (merging, ["  有改动:", "    冲突 1", "  merge 正在进行",
               "  这些分支或标签有远程分支中没有的提交:", "    main"]),
    (rebasing, ["  有改动:", "    冲突 1", "  rebase 正在进行",
                "  这些分支或标签有远程分支中没有的提交:", "    main"]),
    (cherry_picking, ["  有改动:", "    冲突 1", "  cherry-pick 正在进行"]),
    (bisecting, ["  bisect 正在进行"]),
    (reverting, ["  有改动:", "    冲突 1", "  revert 正在进行"]),
    (local_branch, ["  这些分支或标签有远程分支中没有的提交:", "    topic"]),
    (ahead_and_tagged, ["  这些分支或标签有远程分支中没有的提交:", "    main", "    light",
                        "    v1"]),
    (detached, ["  这些分支或标签有远程分支中没有的提交:", "    HEAD（游离）"]),
    (with_worktree, ["  有链接的工作树 (git worktree list)"]),
]


@pytest.mark.parametrize("make,reasons", REFUSALS, ids=[m.__name__ for m, _ in REFUSALS])
def test_each_reason_refuses_and_changes_nothing(repos, make, reasons):
    p, seed = repos.clone("p")
    make(p, seed)
    links = shortcuts(repos.space, "p")
    before = snapshot(p)
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (1, [REFUSED] + reasons), r
    assert snapshot(p) == before
    assert links <= repos.space.tree()


def test_git_variables_of_the_users_shell_never_point_elsewhere(repos):
    """GIT_DIR and GIT_WORK_TREE (set by hooks and some terminals) would make
    git judge another repository: a clean one would let unpushed work go."""
    p, seed = repos.clone("p")
    commit(p, "a", "unpushed\n")
    clean, _ = repos.clone("clean")
    before = snapshot(p)
    r = repos.run("rm", "p", "--yes", extra={"GIT_DIR": str(clean / ".git"),
                                             "GIT_WORK_TREE": str(clean)})
    assert (r.rc, r.out.splitlines()[:3]) == (
        1, [REFUSED, "  这些分支或标签有远程分支中没有的提交:", "    main"]), r
    assert snapshot(p) == before


def test_every_reason_is_listed_at_once(repos):
    p, seed = repos.clone("p")
    stashed(p, seed)
    untracked(p, seed)
    local_branch(p, seed)
    bisecting(p, seed)
    r = repos.run("rm", "p", "--yes")
    assert r.out.splitlines() == [
        REFUSED, "  有改动:", "    未跟踪 1", "  bisect 正在进行", "  有 1 个 stash",
        "  这些分支或标签有远程分支中没有的提交:", "    topic"], r
    assert r.rc == 1


def test_a_linked_worktree_is_refused(repos):
    p, _ = repos.clone("p")
    git(p, "worktree", "add", "-q", str(repos.space.home / "w"))
    r = repos.run("rm", "w", "--yes")
    assert (r.rc, r.out.splitlines()) == (1, [REFUSED, "  本身是另一个仓库的链接工作树"]), r
    assert (repos.space.home / "w" / "a").exists()


def test_without_git_or_a_work_tree_the_user_deletes_by_hand(repos):
    repos.space.projects("plain")
    (repos.space.home / "plain" / "f").write_text("f")
    r = repos.run("rm", "plain", "--yes")
    assert (r.rc, r.out) == (1, REFUSED + "\n  不是 git 工作区，请手动删除\n"), r
    repos.clone("p")
    (repos.zv.bin / "git").unlink()
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out) == (1, REFUSED + "\n  找不到 git，无法检查项目，请手动删除\n"), r
    assert (repos.space.home / "plain" / "f").exists() and (repos.space.home / "p" / "a").exists()


def test_a_folder_inside_another_repository_is_no_work_tree(repos):
    """The space inside a repository: git must not answer for the outer one."""
    git(repos.space.host, "init", "-q")
    repos.space.projects("plain")
    (repos.space.home / "plain" / ".git").mkdir()  # not a repository
    r = repos.run("rm", "plain", "--yes")
    assert r.rc == 1 and r.out.splitlines()[:2] == [REFUSED, "  不是 git 工作区，请手动删除"], r
    assert (repos.space.home / "plain").is_dir()


@pytest.mark.parametrize("words,out", [
    (["rm"], "用法: zv rm 项目名 [--yes] [--offline]\n"),
    (["rm", "p", "--force"], "不认识的选项: --force\n用法: zv rm 项目名 [--yes] [--offline]\n"),
    (["rm", "p", "--yes", "--yes"], "--yes 只能给一次\n"),
    (["rm", "p", "q", "--yes"], "用法: zv rm 项目名 [--yes] [--offline]\n"),
    (["rm", "nope", "--yes"], "没有该项目，请检查项目名是否正确\n"),
    (["rm", "..", "--yes"], "没有该项目，请检查项目名是否正确\n"),
])
def test_wrong_words_change_nothing(repos, words, out):
    repos.clone("p")
    r = repos.run(*words)
    assert (r.rc, r.out) == (1, out), r
    assert (repos.space.home / "p" / "a").exists()


# ---- POSIX: confirmation and removal ----

@pytest.mark.parametrize("setting", ["timeout", "stalltime", "fetchjobs"])
def test_a_wrong_setting_stops_rm_before_anything_goes(space, setting):
    """rm reads the settings fetch reads, by the same rule: a value that is
    no positive number stops it with fetch's line, whatever the project."""
    zv = space.zv
    space.projects("p")
    (space.home / "p" / "notes.txt").write_text("mine")
    links = shortcuts(space, "p")
    zv.user_config.write_text(zv.user_config.read_text() + setting + ": abc\n")
    r = zv.run("rm", "p", "--yes")
    assert (r.rc, r.out, r.err) == (1, '设置 %s 的值 "abc" 不是正整数\n' % setting, ""), r
    assert (space.home / "p" / "notes.txt").read_text() == "mine"
    assert links <= space.tree()


def test_without_a_console_it_needs_yes(repos):
    repos.clone("p")
    links = shortcuts(repos.space, "p")
    r = repos.run("rm", "p")
    assert (r.rc, r.out) == (1, NEEDS_YES), r
    assert (repos.space.home / "p" / "a").exists() and links <= repos.space.tree()


def test_yes_removes_the_folder_then_its_shortcuts(repos):
    p, _ = repos.clone("p")
    # Ignored files are no work to keep: they are listed, then go.
    (p / ".gitignore").write_text("build/\nro/\n")
    git(p, "add", ".gitignore")
    git(p, "commit", "-qm", "ignore")
    git(p, "push", "-q")
    (p / "build").mkdir()
    (p / "build" / "out.o").write_text("o")
    (p / "ro").mkdir()
    (p / "ro" / "f").write_text("f")
    (p / "ro").chmod(0o555)
    repos.clone("q")
    shortcuts(repos.space, "p")
    space_file = (repos.space.host / ".nookery.yaml").read_bytes()
    r = repos.run("rm", "p", "--yes")
    s = repos.space.path
    assert (r.rc, r.out.splitlines()) == (0, [
        "这些被忽略的文件也会删除:",
        "  build/ (1 个文件)",
        "  ro/ (1 个文件)",
        "已删除 " + s("_home", "p"),
        "已删除快捷方式 " + s("p.lnk"),
        "已删除快捷方式 " + s("go", "p.lnk"),
        "已删除快捷方式 " + s("web", "p.lnk"),
    ]), r
    assert not p.exists() and (repos.space.home / "q").is_dir()
    assert repos.space.tree() == {"go/", "web/", "other/", "other/x.lnk"}
    assert (repos.space.host / ".nookery.yaml").read_bytes() == space_file


class Terminal:
    """The tool on a pseudo-terminal: standard input is a console."""

    def __init__(self, argv, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(argv[0], argv, env)
        self.out = b""

    def read_until(self, marker, timeout=30):
        end = time.time() + timeout
        while marker not in self.out:
            left = end - time.time()
            if left <= 0:
                raise AssertionError("no %r in %r" % (marker, self.out))
            if select.select([self.fd], [], [], left)[0]:
                try:
                    chunk = os.read(self.fd, 65536)
                except OSError:
                    chunk = b""
                if not chunk:
                    break
                self.out += chunk
        return self.out.decode("utf-8", "replace")

    def finish(self):
        self.read_until(b"\0")  # everything up to its end
        _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        return os.waitstatus_to_exitcode(status)


@pytest.mark.parametrize("typed,removed", [("p", True), ("P", False), ("", False),
                                           ("p2", False)])
def test_on_a_console_the_name_is_typed(repos, typed, removed):
    from conftest import NATIVE_BIN
    p, _ = repos.clone("p")
    links = shortcuts(repos.space, "p")
    env = repos.zv.env({"PATH": str(repos.zv.bin), "GIT_CONFIG_NOSYSTEM": "1"})
    term = Terminal([str(NATIVE_BIN), "rm", "p"], env)
    assert "将删除项目 p，输入项目名确认: " in term.read_until("确认: ".encode())
    os.write(term.fd, (typed + "\n").encode())
    rc = term.finish()
    out = term.out.decode("utf-8", "replace")
    if removed:
        assert rc == 0 and "已删除 " + repos.space.path("_home", "p") in out, out
        assert not p.exists() and not links & repos.space.tree()
    else:
        assert rc == 1 and NOT_CONFIRMED in out, out
        assert (p / "a").exists() and links <= repos.space.tree()


def test_links_are_removed_as_links(repos):
    outside = repos.zv.tmp / "outside"
    outside.mkdir()
    (outside / "keep").write_text("keep")
    p, _ = repos.clone("p")
    (p / "out").symlink_to(outside)
    (p / "file-link").symlink_to(outside / "keep")
    git(p, "add", "out", "file-link")
    git(p, "commit", "-qm", "links")
    git(p, "push", "-q")
    r = repos.run("rm", "p", "--yes")
    assert r.rc == 0, r
    assert not p.exists() and (outside / "keep").read_text() == "keep"

    # A project folder that is itself a link: the link goes, its target stays.
    target, _ = repos.clone("target")
    (target / "new").write_text("work")  # would be refused in a project of its own
    target.rename(repos.zv.tmp / "target")
    (repos.space.home / "l").symlink_to(repos.zv.tmp / "target")
    shortcuts(repos.space, "l")
    r = repos.run("rm", "l", "--yes")
    s = repos.space.path
    assert r.rc == 0 and r.out.splitlines()[:2] == [
        s("_home", "l") + " 是链接，只删除链接本身，不动它指向的目录",
        "已删除 " + s("_home", "l")], r
    assert not os.path.lexists(repos.space.home / "l")
    assert (repos.zv.tmp / "target" / "new").read_text() == "work"
    assert repos.space.tree() == {"go/", "web/", "other/", "other/x.lnk"}


# ---- Wine: the fake git reports a clean, pushed project ----

OID = "1" * 40


def clean_script(zv, folder):
    return [
        "when rev-parse",
        "out true", "out .git", "out .git", "out " + zv.path(folder),
        "out .git/MERGE_HEAD", "out .git/rebase-merge", "out .git/rebase-apply",
        "out .git/CHERRY_PICK_HEAD", "out .git/BISECT_LOG",
        "when status",
        "out # branch.oid " + OID, "out # branch.head main",
        "out # branch.upstream origin/main", "out # branch.ab +0 -0",
        "when for-each-ref",
        "out %s  refs/heads/main" % OID,
        "when worktree",
        "out worktree " + zv.path(folder).replace("\\", "/"),
        "out HEAD " + OID, "out branch refs/heads/main",
    ]


@pytest.fixture
def fakes(wine):
    f = Fakes(wine)
    yield f
    f.close()


@pytest.fixture
def clean(wine, fakes):
    """A project "p" that the fake git calls clean and pushed, with
    read-only objects as git leaves them on Windows."""
    host, location = wine.space()
    space = Space(wine, host, location)
    p = space.home / "p"
    (p / ".git" / "objects" / "ab").mkdir(parents=True)
    for name in ("cd01", "cd02"):
        f = p / ".git" / "objects" / "ab" / name
        f.write_text("object")
        f.chmod(0o444)
    (p / "src").mkdir()
    (p / "src" / "main.c").write_text("int main;")
    (p / ".fake-git-script").write_text("".join(s + "\n" for s in clean_script(wine, p)))
    fakes.git()
    return space, p


def test_wine_removes_read_only_files_and_the_shortcuts(clean, fakes):
    space, p = clean
    shortcuts(space, "p")
    r = fakes.run("rm", "p", "--yes")
    s = space.path
    assert (r.rc, r.out.splitlines()) == (0, [
        "已删除 " + s("_home", "p"),
        "已删除快捷方式 " + s("p.lnk"),
        "已删除快捷方式 " + s("go", "p.lnk"),
        "已删除快捷方式 " + s("web", "p.lnk"),
    ]), r
    assert not p.exists()
    assert space.tree() == {"go/", "web/", "other/", "other/x.lnk"}
    calls = [c["args"] for c in fakes.calls("git")]
    # No remote: every commit would be unheld, had the fake git named one.
    assert any(c[:2] == ["--no-replace-objects", "rev-list"] and "--all" in c and "--reflog" not in c
               for c in calls), calls
    assert ["ls-files", "-v", "-s", "-z"] in calls
    assert ["worktree", "list", "--porcelain"] in calls


def test_wine_a_file_held_open_stops_the_removal(clean, fakes):
    """Wine renames a folder while a file in it is held (Windows refuses,
    and then nothing at all is deleted): the removal stops at the held file,
    inside the temporary folder, which the next rm finishes."""
    space, p = clean
    wine = space.zv
    shortcuts(space, "p")
    held = p / "src" / "main.c"
    left = removal_folder(space, "p")
    ready, release = wine.tmp / "ready", wine.tmp / "release"
    holder = subprocess.Popen(
        ["wine", str(HOLDOPEN), wine.path(held), wine.path(ready), wine.path(release)],
        env=wine.session.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while not ready.exists():
            assert holder.poll() is None and time.monotonic() < deadline
            time.sleep(0.05)
        r = fakes.run("rm", "p", "--yes")
    finally:
        release.write_text("")
        holder.wait(timeout=60)
    lines = r.out.splitlines()
    assert r.rc == 1 and len(lines) == 5, r
    assert lines[0].startswith("删除中止: ") and wine.path(left / "src" / "main.c") in lines[0], r
    m = re.fullmatch(r"已删除 (\d+) 个文件和目录，(.*) 中还剩 (\d+) 个；"
                     r"关闭占用的程序后再运行 zv rm p", lines[1])
    assert m and m.group(2) == space.path("_home", left.name), r
    # What is left: the folder, src and the held file at least.
    assert int(m.group(3)) == len(list(left.rglob("*"))) + 1 >= 3, r
    assert lines[2:] == ["已删除快捷方式 " + space.path(*n) for n in
                         (("p.lnk",), ("go", "p.lnk"), ("web", "p.lnk"))], r
    assert not p.exists() and (left / "src" / "main.c").exists()
    r = fakes.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (0, [
        "上次未完成的删除: %s，这次一并删除" % space.path("_home", left.name),
        "已删除 " + space.path("_home", "p")]), r
    assert not left.exists()


def test_wine_a_held_project_folder_is_not_renamed_and_nothing_goes(clean, fakes):
    """Windows refuses the rename while a program holds something in the
    tree; Wine does so for the folder itself. Nothing is deleted then, and
    the held entry is named."""
    space, p = clean
    wine = space.zv
    links = shortcuts(space, "p")
    before = snapshot(p)
    ready, release = wine.tmp / "ready", wine.tmp / "release"
    holder = subprocess.Popen(
        ["wine", str(HOLDOPEN), wine.path(p), wine.path(ready), wine.path(release)],
        env=wine.session.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 60
        while not ready.exists():
            assert holder.poll() is None and time.monotonic() < deadline
            time.sleep(0.05)
        r = fakes.run("rm", "p", "--yes")
    finally:
        release.write_text("")
        holder.wait(timeout=60)
    assert (r.rc, r.out.splitlines()) == (1, [
        "未删除任何东西: %s 被其他程序占用，关闭该程序后再运行 zv rm" % space.path("_home", "p")]), r
    assert snapshot(p) == before and links <= space.tree()
    assert not removal_folder(space, "p").exists()


# ---- POSIX, real git: work that `git status` of the project does not show ----

def submodule(repos, p, name="s"):
    """A submodule at p/sub whose remote is a bare repository of its own."""
    bare, seed = repos.remote(name)
    git(p, "-c", "protocol.file.allow=always", "submodule", "add", "-q", str(bare), "sub")
    git(p, "commit", "-qm", "sub")
    git(p, "push", "-q")
    return p / "sub", seed


def sub_commit_only_here(repos, p):
    sub, _ = submodule(repos, p)
    commit(sub, "s", "mine\n")
    git(p, "add", "sub")
    git(p, "commit", "-qm", "bump")
    git(p, "push", "-q")


def sub_stash(repos, p):
    sub, _ = submodule(repos, p)
    (sub / "a").write_text("two\n")
    git(sub, "stash", "-q")


def sub_ignored_edit(repos, p):
    sub, _ = submodule(repos, p)
    git(p, "config", "-f", ".gitmodules", "submodule.sub.ignore", "all")
    git(p, "commit", "-qam", "ignore all")
    git(p, "push", "-q")
    (sub / "a").write_text("two\n")


def sub_not_checked_out(repos, p):
    sub, _ = submodule(repos, p)
    commit(sub, "s", "mine\n")
    git(sub, "checkout", "-q", "-b", "side")
    git(p, "submodule", "deinit", "-q", "-f", "sub")


UNSEEN = [
    (sub_commit_only_here, ["  子模块 sub:", "    这些分支或标签有远程分支中没有的提交:", "      main"]),
    (sub_stash, ["  子模块 sub:", "    有 1 个 stash"]),
    (sub_ignored_edit, ["  有改动:", "    未暂存 1", "  子模块 sub:", "    有改动:",
                        "      未暂存 1"]),
    (sub_not_checked_out, ["  子模块 .git/modules/sub:", "    这些分支或标签有远程分支中没有的提交:",
                           "      main", "      side"]),
]


@pytest.mark.parametrize("make,reasons", UNSEEN, ids=[m.__name__ for m, _ in UNSEEN])
def test_submodules_get_the_same_checks(repos, make, reasons):
    p, _ = repos.clone("p")
    make(repos, p)
    before = snapshot(p)
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (1, [REFUSED] + reasons), r
    assert snapshot(p) == before


def nested(repos, p, place="_deps/lib-src"):
    """A clone inside the project, in an ignored folder: git does not look in."""
    bare, _ = repos.remote("lib")
    (p / ".gitignore").write_text("_deps/\n")
    git(p, "add", ".gitignore")
    git(p, "commit", "-qm", "ignore")
    git(p, "push", "-q")
    (p / place).parent.mkdir(parents=True)
    git((p / place).parent, "clone", "-q", str(bare), (p / place).name)
    return p / place


@pytest.mark.parametrize("work,reasons", [
    (lambda n: commit(n, "x", "x\n"),
     ["    这些分支或标签有远程分支中没有的提交:", "      main"]),
    (lambda n: (n / "new").write_text("n"), ["    有改动:", "      未跟踪 1"]),
    (lambda n: ((n / "a").write_text("two\n"), git(n, "stash", "-q")),
     ["    有 1 个 stash"]),
], ids=["commit", "untracked", "stash"])
def test_a_nested_repository_with_work_is_named(repos, work, reasons):
    p, _ = repos.clone("p")
    n = nested(repos, p)
    work(n)
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (1, [REFUSED, "  内嵌的仓库 _deps/lib-src:"] + reasons), r
    assert n.is_dir()


def test_a_clean_nested_clone_goes_with_the_project(repos):
    """As build tools leave them: a clone detached at a tag of its remote."""
    p, _ = repos.clone("p")
    n = nested(repos, p)
    git(n, "tag", "-a", "-m", "v", "v1")
    git(n, "push", "-q", "origin", "v1")
    git(n, "checkout", "-q", "--detach", "v1")
    git(n, "tag", "-d", "v1")
    git(n, "branch", "-qD", "main")
    r = repos.run("rm", "p", "--yes")
    assert r.rc == 0 and not p.exists(), r


STRIP_STASH = """#!/bin/sh
# git before 2.35: its status has no "# stash" line.
for a in "$@"; do
  if [ "$a" = status ]; then
    %s "$@" | %s -v '^# stash'
    exit 0
  fi
done
exec %s "$@"
"""


def test_stashes_are_seen_without_the_status_stash_line(repos):
    p, seed = repos.clone("p")
    stashed(p, seed)
    fake = repos.zv.bin / "git"
    fake.unlink()
    fake.write_text(STRIP_STASH % (GIT, "/usr/bin/grep", GIT))
    fake.chmod(0o755)
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (1, [REFUSED, "  有 1 个 stash"]), r
    assert p.is_dir()


def test_edits_hidden_from_status_are_named(repos):
    p, _ = repos.clone("p")
    for name in ("b", "c", "d"):
        commit(p, name, name + "\n")
    git(p, "push", "-q")
    git(p, "update-index", "--skip-worktree", "b")
    git(p, "update-index", "--assume-unchanged", "c")
    git(p, "update-index", "--skip-worktree", "d")
    (p / "b").write_text("edited\n")
    (p / "c").write_text("edited\n")
    (p / "d").unlink()  # absent, as in a sparse checkout: no edit
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (1, [
        REFUSED, "  这些文件有 git status 不显示的改动 (skip-worktree 或 assume-unchanged):",
        "    b", "    c"]), r
    (p / "b").write_text("b\n")
    (p / "c").write_text("c\n")
    r = repos.run("rm", "p", "--yes")
    assert r.rc == 0 and not p.exists(), r


def branch_gone_from_the_remote(p, seed):
    git(p, "checkout", "-q", "-b", "topic")
    commit(p, "t", "t\n")
    git(p, "push", "-q", "origin", "topic")
    git(p, "checkout", "-q", "main")
    git(seed, "push", "-q", "origin", "--delete", "topic")


def remote_that_is_itself(p, seed):
    commit(p, "b", "b\n")
    git(p, "remote", "add", "self", ".")
    git(p, "fetch", "-q", "self")


@pytest.mark.parametrize("make,reasons", [
    (branch_gone_from_the_remote, ["  这些分支或标签有远程分支中没有的提交:", "    topic"]),
    (remote_that_is_itself, ["  这些分支或标签有远程分支中没有的提交:", "    main"]),
], ids=["branch-gone", "self"])
def test_commits_count_as_held_only_where_a_remote_has_them_now(repos, make, reasons):
    p, seed = repos.clone("p")
    make(p, seed)
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (1, [REFUSED] + reasons), r
    assert p.is_dir()


def test_offline_trusts_the_remote_tracking_branches_and_says_so(repos):
    p, seed = repos.clone("p")
    branch_gone_from_the_remote(p, seed)
    r = repos.run("rm", "p", "--offline", "--yes")
    assert r.rc == 0 and r.out.splitlines()[0] == "离线: 未询问远程，以远程跟踪分支为准", r
    assert not p.exists()
    # A remote that is the project itself counts for nothing, offline too.
    q, seed = repos.clone("q")
    remote_that_is_itself(q, seed)
    r = repos.run("rm", "q", "--yes", "--offline")
    assert (r.rc, r.out.splitlines()) == (
        1, [REFUSED, "  这些分支或标签有远程分支中没有的提交:", "    main"]), r


def test_a_commit_the_remote_holds_under_a_ref_not_fetched_yet(repos):
    """Someone merged the local commit and pushed it: rm fetches that tip
    first (changing no ref of the project) and finds the commit held. A tag
    of the remote on no branch is held as well."""
    p, seed = repos.clone("p")
    commit(p, "b", "mine\n")
    git(seed, "pull", "-q", "--no-rebase", str(p), "main")
    commit(seed, "c", "theirs\n")
    git(seed, "push", "-q", "origin", "HEAD:refs/heads/merged")
    tag_on_no_branch(p, seed)
    local_branch(p, seed)
    refs = git(p, "for-each-ref")
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (
        1, [REFUSED, "  这些分支或标签有远程分支中没有的提交:", "    topic"]), r
    assert git(p, "for-each-ref") == refs  # the fetch changed no ref
    git(p, "branch", "-qD", "topic")
    r = repos.run("rm", "p", "--yes")
    assert r.rc == 0 and not p.exists(), r
    # Offline, the same project would have been refused.
    q, seed = repos.clone("q")
    tag_on_no_branch(q, seed)
    r = repos.run("rm", "q", "--yes", "--offline")
    assert r.rc == 1 and "    release" in r.out.splitlines(), r


def test_a_remote_that_cannot_be_asked_is_named_when_something_is_unheld(repos):
    p, seed = repos.clone("p")
    git(p, "remote", "add", "gone", str(repos.zv.tmp / "nowhere.git"))
    r = repos.run("rm", "p", "--yes")
    assert r.rc == 0 and not p.exists(), r  # all held by origin
    q, _ = repos.clone("q")
    git(q, "remote", "add", "gone", str(repos.zv.tmp / "nowhere.git"))
    commit(q, "b", "b\n")
    r = repos.run("rm", "q", "--yes")
    lines = r.out.splitlines()
    assert r.rc == 1 and lines[:3] == [REFUSED, "  这些分支或标签有远程分支中没有的提交:", "    main"], r
    assert lines[3].startswith("  无法询问远程 gone: ") and lines[4:] == [
        "  不能联网时可加 --offline，以远程跟踪分支为准"], r


def test_a_project_whose_objects_another_borrows_is_refused(repos):
    big, _ = repos.clone("big")
    bare = repos.remotes / "big.git"
    git(repos.space.home, "clone", "-q", "--reference", str(big), str(bare), "fork")
    r = repos.run("rm", "big", "--yes")
    assert (r.rc, r.out.splitlines()) == (
        1, [REFUSED, "  项目 fork 借用它的对象 (objects/info/alternates)"]), r
    assert big.is_dir()


def test_ignored_files_are_listed_before_they_go(repos):
    p, _ = repos.clone("p")
    (p / ".gitignore").write_text("*.log\n.env\nbuild/\n")
    git(p, "add", ".gitignore")
    git(p, "commit", "-qm", "ignore")
    git(p, "push", "-q")
    (p / ".env").write_text("SECRET=1\n")
    (p / "build" / "o").mkdir(parents=True)
    for name in ("a", "b", "o/c"):
        (p / "build" / name).write_text("x")
    for i in range(21):
        (p / ("x%02d.log" % i)).write_text("x")
    r = repos.run("rm", "p", "--yes")
    lines = r.out.splitlines()
    assert r.rc == 0 and lines[:22] == ["这些被忽略的文件也会删除:", "  .env", "  build/ (3 个文件)"] + [
        "  x%02d.log" % i for i in range(18)] + ["  还有 3 个"], r
    assert lines[22:] == ["已删除 " + repos.space.path("_home", "p")], r


def test_on_a_console_ignored_files_are_listed_before_the_question(repos):
    from conftest import NATIVE_BIN
    p, _ = repos.clone("p")
    (p / ".git" / "info" / "exclude").write_text(".env\n")
    (p / ".env").write_text("SECRET=1\n")
    env = repos.zv.env({"PATH": str(repos.zv.bin), "GIT_CONFIG_NOSYSTEM": "1"})
    term = Terminal([str(NATIVE_BIN), "rm", "p"], env)
    shown = term.read_until("确认: ".encode())
    assert shown.endswith("这些被忽略的文件也会删除:\r\n  .env\r\n这些只在本地的内容也会删除:\r\n"
                          "  .git/info/exclude 中的规则 1 条\r\n将删除项目 p，输入项目名确认: "), shown
    os.write(term.fd, b"no\n")
    assert term.finish() == 1 and (p / ".env").exists()


def test_ignored_files_of_submodules_are_listed_too(repos):
    p, _ = repos.clone("p")
    sub, _ = submodule(repos, p)
    (p / ".git" / "modules" / "sub" / "info").mkdir(exist_ok=True)
    (p / ".git" / "modules" / "sub" / "info" / "exclude").write_text(".env\n")
    (sub / ".env").write_text("SECRET=1\n")
    r = repos.run("rm", "p", "--yes")
    assert r.rc == 0 and r.out.splitlines()[:2] == ["这些被忽略的文件也会删除:", "  sub/.env"], r


def test_the_checks_run_again_after_the_name_is_typed(repos):
    from conftest import NATIVE_BIN
    p, _ = repos.clone("p")
    env = repos.zv.env({"PATH": str(repos.zv.bin), "GIT_CONFIG_NOSYSTEM": "1"})
    term = Terminal([str(NATIVE_BIN), "rm", "p"], env)
    term.read_until("确认: ".encode())
    (p / "written-while-asking").write_text("work")
    os.write(term.fd, b"p\n")
    rc = term.finish()
    out = term.out.decode("utf-8", "replace")
    assert rc == 1 and (REFUSED + "\r\n  有改动:\r\n    未跟踪 1") in out, out
    assert (p / "written-while-asking").exists()


def removal_folder(space, name):
    h = 1469598103934665603
    for c in name.encode():
        h = ((h ^ c) * 1099511628211) % (1 << 64)
    return space.home / (".zv-tmp-rm-%016x" % h)


def test_an_interrupted_removal_is_reported_and_finished(repos):
    """What an interrupted rm left (the renamed folder, without its `.git`
    perhaps) is no project: tidy reports it and the next rm finishes it."""
    p, _ = repos.clone("p")
    repos.clone("q")
    links = shortcuts(repos.space, "p")
    left = removal_folder(repos.space, "p")
    p.rename(left)
    shutil.rmtree(left / ".git")
    r = repos.run("ls")
    assert "p" not in r.out.split(), r
    r = repos.run("tidy")
    assert ("未完成的删除: %s，再运行 zv rm p 即可删完" % repos.space.path(
        "_home", left.name)) in r.out.splitlines(), r
    # Without a shortcut at the top of the space the name is not known.
    other = removal_folder(repos.space, "other")
    other.mkdir()
    r = repos.run("tidy")
    assert ("未完成的删除: %s，再运行 zv rm 该项目名即可删完" % repos.space.path(
        "_home", other.name)) in r.out.splitlines(), r
    r = repos.run("rm", "p", "--yes")
    s = repos.space.path
    assert (r.rc, r.out.splitlines()) == (0, [
        "上次未完成的删除: %s，这次一并删除" % s("_home", left.name),
        "已删除 " + s("_home", "p"),
        "已删除快捷方式 " + s("p.lnk"),  # tidy took those in the tags
    ]), r
    assert not left.exists() and not links & repos.space.tree(), r


def test_shortcuts_in_nested_tag_folders_go_too(repos):
    repos.clone("p")
    repos.space.files("lang/cpp/p.lnk", "lang/p.lnk", "lang/cpp/q.lnk")
    r = repos.run("rm", "p", "--yes")
    assert r.rc == 0, r
    assert repos.space.tree() == {"lang/", "lang/cpp/", "lang/cpp/q.lnk"}


# ---- Wine: what an interrupted removal leaves, and names Windows refuses ----

def test_wine_a_leftover_is_reported_by_tidy_and_finished_by_rm(wine):
    host, location = wine.space()
    space = Space(wine, host, location)
    space.projects("q")
    links = shortcuts(space, "p")
    left = removal_folder(space, "p")
    (left / "src").mkdir(parents=True)
    (left / "src" / "main.c").write_text("int main;")
    r = wine.run("ls")
    assert "q" in r.out.split() and "p" not in r.out.split(), r
    r = wine.run("tidy")
    assert ("未完成的删除: %s，再运行 zv rm p 即可删完" % space.path(
        "_home", left.name)) in r.out.splitlines(), r
    r = wine.run("rm", "p", "--yes")
    s = space.path
    assert (r.rc, r.out.splitlines()) == (0, [
        "上次未完成的删除: %s，这次一并删除" % s("_home", left.name),
        "已删除 " + s("_home", "p"),
        "已删除快捷方式 " + s("p.lnk"),
    ]), r
    assert not left.exists() and not links & space.tree()


def test_wine_names_that_windows_reserves_are_removed(clean, fakes):
    space, p = clean
    (p / "src" / "aux.c").write_text("int aux;")
    (p / "src" / "con").mkdir()
    (p / "src" / "con" / "nul.h").write_text("")
    r = fakes.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (0, ["已删除 " + space.path("_home", "p")]), r
    assert not p.exists()


def test_wine_shortcuts_in_nested_tag_folders_go_too(clean, fakes):
    space, p = clean
    space.files("lang/cpp/p.lnk", "lang/p.lnk", "lang/cpp/q.lnk")
    r = fakes.run("rm", "p", "--yes")
    s = space.path
    assert (r.rc, r.out.splitlines()) == (0, [
        "已删除 " + s("_home", "p"),
        "已删除快捷方式 " + s("lang", "p.lnk"),
        "已删除快捷方式 " + s("lang", "cpp", "p.lnk"),
    ]), r
    assert space.tree() == {"lang/", "lang/cpp/", "lang/cpp/q.lnk"}
