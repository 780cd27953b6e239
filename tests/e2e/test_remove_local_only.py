"""zv rm and the work that is no commit on a branch, with real git (POSIX):
refs outside branches and tags that hold the only copy of a commit refuse;
what goes unrefused (tags whose messages the remote lacks, Git LFS objects,
commits only a reflog reaches, the user's own hooks, exclude rules) is
listed; and a question git cannot answer (a FIFO to read, a git that never
ends) never holds rm for longer than its `timeout`.
"""
import os
import resource

import pytest

from conftest import Space
from repos_helpers import GIT, Git, commit, git, settings

REFUSED = "未删除任何东西，原因:"
OTHER_REFS = "  这些引用有远程没有的提交:"
LOCAL_ONLY = "这些只在本地的内容也会删除:"
HIDDEN = "  这些文件有 git status 不显示的改动 (skip-worktree 或 assume-unchanged):"
TIMED_OUT = "  git 出错: 超时，已停止"


@pytest.fixture
def repos(posix):
    host, location = posix.space()
    return Git(posix, Space(posix, host, location))


def removed(repos, name):
    return "已删除 " + repos.space.path("_home", name)


def commit_tree(p, message):
    """A commit of HEAD's tree on top of HEAD that no branch holds."""
    return git(p, "commit-tree", "HEAD^{tree}", "-p", "HEAD", "-m", message).strip()


# ---- refs outside branches and tags ----

def notes(p):
    git(p, "notes", "add", "-m", "only here", "HEAD")
    return "refs/notes/commits"


def original(p):
    """What filter-branch keeps of a rewritten branch, the only copy here."""
    git(p, "update-ref", "refs/original/refs/heads/main", commit_tree(p, "before the rewrite"))
    return "refs/original/refs/heads/main"


def backup(p):
    git(p, "update-ref", "refs/backup/work", commit_tree(p, "kept aside"))
    return "refs/backup/work"


def replacement(p):
    head = git(p, "rev-parse", "HEAD").strip()
    git(p, "replace", head, commit_tree(p, "replacement"))
    return "refs/replace/" + head


@pytest.mark.parametrize("make", [notes, original, backup, replacement],
                         ids=lambda m: m.__name__)
def test_a_ref_outside_branches_and_tags_with_the_only_copy_refuses(repos, make):
    """Refused and named; once the remote has that ref, it is held."""
    p, _ = repos.clone("p")
    ref = make(p)
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (1, [REFUSED, OTHER_REFS, "    " + ref]), r
    assert p.is_dir()
    r = repos.run("rm", "p", "--yes", "--offline")
    assert (r.rc, r.out.splitlines()[1:]) == (1, [OTHER_REFS, "    " + ref]), r
    git(p, "push", "-q", "origin", "%s:%s" % (ref, ref))
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (0, [removed(repos, "p")]), r


def test_refs_of_remotes_and_operations_are_not_judged(repos):
    """Remote-tracking refs and what maintenance prefetches are copies of a
    remote: one the remote dropped keeps nothing of the project's own."""
    p, seed = repos.clone("p")
    gone = commit_tree(p, "the remote dropped it")
    git(p, "update-ref", "refs/remotes/origin/dropped", gone)
    git(p, "update-ref", "refs/prefetch/remotes/origin/dropped", gone)
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (0, [removed(repos, "p")]), r


# ---- what goes unrefused is listed ----

def annotated_tag(p):
    git(p, "tag", "-a", "-m", "release notes", "v1")
    git(p, "tag", "-a", "-m", "more notes", "v2")
    git(p, "tag", "light")  # its commit is held: nothing of it is lost


def lfs_objects(p):
    """As git-lfs keeps them: .git/lfs/objects/<2>/<2>/<oid>."""
    for oid, size in (("ab" * 32, 1000), ("cd" * 32, 536)):
        d = p / ".git" / "lfs" / "objects" / oid[:2] / oid[2:4]
        d.mkdir(parents=True)
        (d / oid).write_bytes(b"x" * size)


def reflog_only(p):
    commit(p, "b", "b\n")
    commit(p, "c", "c\n")
    git(p, "reset", "-q", "--hard", "origin/main")


def own_hook(p):
    (p / ".git" / "hooks" / "pre-push").write_text("#!/bin/sh\nexit 0\n")


def exclude_rules(p):
    exclude = p / ".git" / "info" / "exclude"
    exclude.write_text(exclude.read_text() + "\n*.local\n  \n# mine\nscratch/\n")


LISTED = [
    (annotated_tag, ["  附注标签，远程没有它们的标签对象 (标签说明和签名只在这里):", "    v1", "    v2"]),
    (lfs_objects, ["  Git LFS 对象 2 个，共 1.5 KiB (.git/lfs/objects)",
                   "    zv 无法询问 LFS 服务器是否已有这些对象"]),
    (reflog_only, ["  只有 reflog 记得的提交 2 个"]),
    (own_hook, ["  自己的钩子:", "    .git/hooks/pre-push"]),
    (exclude_rules, ["  .git/info/exclude 中的规则 2 条"]),
]


@pytest.mark.parametrize("make,lines", LISTED, ids=[m.__name__ for m, _ in LISTED])
def test_what_goes_unrefused_is_listed_before_it_goes(repos, make, lines):
    p, _ = repos.clone("p")
    make(p)
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (0, [LOCAL_ONLY] + lines + [removed(repos, "p")]), r
    assert not p.exists()


@pytest.mark.parametrize("link", ["lfs", "lfs/objects"])
def test_an_lfs_store_behind_a_link_is_not_counted_as_going(repos, link):
    """A store shared through a link stays (only the link goes): its objects
    are neither counted nor removed, and the link is named."""
    p, _ = repos.clone("p")
    store = repos.zv.tmp / "shared-lfs"
    lfs_objects(store)  # store/.git/lfs/objects/...
    target = store / ".git" / link
    at = p / ".git" / link
    at.parent.mkdir(parents=True, exist_ok=True)
    os.symlink(target, at)
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (0, [
        LOCAL_ONLY, "  Git LFS 对象在链接 .git/%s 后面: 只删除链接，它指向的对象留下" % link,
        removed(repos, "p")]), r
    assert not p.exists()
    assert len([f for f in (store / ".git" / "lfs" / "objects").rglob("*") if f.is_file()]) == 2


def test_what_a_remote_has_or_git_made_is_not_listed(repos):
    """A tag the remote has, git's sample hooks and template exclude file,
    an empty LFS store: nothing of them is only here."""
    p, _ = repos.clone("p")
    git(p, "tag", "-a", "-m", "pushed", "v1")
    git(p, "push", "-q", "origin", "v1")
    assert any(h.name.endswith(".sample") for h in (p / ".git" / "hooks").iterdir())
    assert (p / ".git" / "info" / "exclude").read_text().strip()  # comments only
    (p / ".git" / "lfs" / "objects").mkdir(parents=True)
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (0, [removed(repos, "p")]), r


def test_offline_tags_are_judged_by_their_commits_and_it_says_so(repos):
    p, _ = repos.clone("p")
    annotated_tag(p)
    r = repos.run("rm", "p", "--yes", "--offline")
    assert (r.rc, r.out.splitlines()) == (0, [
        "离线: 未询问远程，以远程跟踪分支为准", LOCAL_ONLY,
        "  离线: 附注标签只按所指的提交判断，未核对远程有没有标签对象",
        removed(repos, "p")]), r


def test_an_annotated_tag_on_a_commit_no_remote_holds_still_refuses(repos):
    p, _ = repos.clone("p")
    commit(p, "b", "b\n")
    git(p, "tag", "-a", "-m", "m", "v1")
    git(p, "reset", "-q", "--hard", "origin/main")
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (
        1, [REFUSED, "  这些分支或标签有远程分支中没有的提交:", "    v1"]), r


def blob_tag(p):
    """A file's contents kept by a tag alone, as a key is: no commit holds them."""
    (p / "key").write_text("only here\n")
    git(p, "tag", "key", git(p, "hash-object", "-w", "key").strip())
    (p / "key").unlink()
    return "key"


def tree_tag(p):
    """A tree kept by an annotated tag alone."""
    (p / "snap").write_text("snapshot\n")
    git(p, "add", "snap")
    tree = git(p, "write-tree").strip()
    git(p, "reset", "-q", "snap")
    (p / "snap").unlink()
    git(p, "tag", "-a", "-m", "snapshot", "snapshot", tree)
    return "snapshot"


@pytest.mark.parametrize("make", [blob_tag, tree_tag], ids=lambda m: m.__name__)
def test_a_tag_of_contents_no_remote_has_refuses(repos, make):
    """No walk of commits reaches it: refused until the remote has it; offline
    it is listed, as no remote-tracking branch can hold it."""
    p, _ = repos.clone("p")
    tag = make(p)
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (
        1, [REFUSED, "  这些引用指向远程没有的树或文件内容:", "    " + tag]), r
    assert p.is_dir()
    git(p, "push", "-q", "origin", "refs/tags/" + tag)
    r = repos.run("rm", "p", "--yes", "--offline")
    assert r.rc == 0 and "  离线: 这些引用指向树或文件内容，未核对远程有没有:\n    %s\n" % tag in r.out, r


def test_what_goes_of_a_repository_below_comes_under_its_place(repos):
    p, _ = repos.clone("p")
    bare, _ = repos.remote("lib")
    (p / ".gitignore").write_text("_deps/\n")
    git(p, "add", ".gitignore")
    git(p, "commit", "-qm", "ignore")
    git(p, "push", "-q")
    (p / "_deps").mkdir()
    git(p / "_deps", "clone", "-q", str(bare), "lib")
    own_hook(p / "_deps" / "lib")
    files = sum(1 for f in (p / "_deps").rglob("*") if not f.is_dir())
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (0, [
        "这些被忽略的文件也会删除:", "  _deps/ (%d 个文件)" % files,
        LOCAL_ONLY, "  内嵌的仓库 _deps/lib:", "    自己的钩子:",
        "      _deps/lib/.git/hooks/pre-push", removed(repos, "p")]), r


# ---- rm never waits for ever ----

def bounded_run(repos, *args, extra=None):
    """rm with its memory bounded: a git that reads /dev/zero would take
    the machine's; the run's own time bound fails a hang."""
    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (2 << 30, 2 << 30))
    env = {"PATH": str(repos.zv.bin), "GIT_CONFIG_NOSYSTEM": "1"}
    env.update(extra or {})
    return repos.zv.run(*args, env=env, preexec_fn=limit)


def fifo(path):
    os.mkfifo(path)


def zero_link(path):
    path.symlink_to("/dev/zero")


def outside(path):
    """A folder beside the space."""
    return path.parents[4] / "outside"


def link_to_same_text(path):
    """A link where the index has a file is an edit, whatever it leads to."""
    outside(path).mkdir()
    (outside(path) / "same").write_text("c\n")
    path.symlink_to(outside(path) / "same")


def folder_link_on_the_way(path):
    """The file's folder replaced by a link to a folder with the same file
    (git status sees the link as untracked)."""
    outside(path).mkdir()
    (outside(path) / path.name).write_text("c\n")
    os.rmdir(path.parent)
    path.parent.symlink_to(outside(path))


@pytest.mark.parametrize("make,status", [
    (fifo, []), (zero_link, []), (link_to_same_text, []),
    (folder_link_on_the_way, ["  有改动:", "    未跟踪 1"]),
], ids=["fifo", "zero_link", "link_to_same_text", "folder_link_on_the_way"])
def test_a_hidden_file_that_is_no_plain_file_is_an_edit_never_read(repos, make, status):
    p, _ = repos.clone("p")
    (p / "d").mkdir()
    commit(p, "d/c", "c\n")
    git(p, "push", "-q")
    git(p, "update-index", "--assume-unchanged", "d/c")
    (p / "d" / "c").unlink()
    make(p / "d" / "c")
    try:
        r = bounded_run(repos, "rm", "p", "--yes")
    finally:
        if make is fifo:  # let a reader that waits there go
            try:
                os.close(os.open(p / "d" / "c", os.O_WRONLY | os.O_NONBLOCK))
            except OSError:
                pass
    assert (r.rc, r.out.splitlines()) == (1, [REFUSED] + status + [HIDDEN, "    d/c"]), r
    assert (p / ".git").is_dir()


def hanging_git(repos, words):
    """A git on PATH that never answers the command holding `words`."""
    g = repos.zv.bin / "git"
    g.unlink()
    g.write_text('#!/bin/sh\ncase " $* " in *" %s "*) exec /bin/sleep 100;; esac\n'
                 'exec %s "$@"\n' % (words, GIT))
    g.chmod(0o755)


def hidden_file(p):
    git(p, "update-index", "--assume-unchanged", "a")


@pytest.mark.parametrize("words,make", [
    ("for-each-ref", None),
    ("status", None),
    ("ls-files -v", None),
    ("hash-object", hidden_file),
    ("rev-list --ignore-missing", None),
], ids=["refs", "status", "index", "hash", "judge"])
def test_every_local_question_ends_by_the_timeout(repos, words, make):
    """A git that never answers is ended at the `timeout` setting: rm
    refuses, naming it, and changes nothing."""
    p, _ = repos.clone("p")
    if make:
        make(p)
    settings(repos.zv, timeout=5)
    hanging_git(repos, words)
    r = bounded_run(repos, "rm", "p", "--yes")
    lines = r.out.splitlines()
    assert r.rc == 1 and lines[0] == REFUSED and TIMED_OUT in lines and p.is_dir(), r
