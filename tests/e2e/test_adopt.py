"""zv adopt: checkouts already on the disk taken into `_home`.

POSIX, real git (the only program on the case's PATH): work trees found at
any depth and given tags, hidden folders passed over, each reason to refuse,
the dry run, and a repository's status, stashes, submodules and worktree
links the same after the move; across two file systems (the copy, checked,
then the source removed) onto a tmpfs that the case mounts (as root; the
case is skipped, saying why, where the machine refuses the mount). Both
families: a folder adopted, its repository made by native git beforehand
(git need not run for a rename), and the Windows build's copy across
drives, with a Wine drive letter onto such a tmpfs.
"""
import contextlib
import os
import shutil
import subprocess

import pytest

from conftest import Space
from repos_helpers import ENV, GIT, Git, commit, git, settings
from test_remove_local_only import hanging_git

NEEDS_YES = "标准输入不是终端，未收入；确认请加 --yes\n"
DRY_RUN = "试运行，未改动任何东西"


def refused(path, why):
    return "未收入 %s: %s" % (path, why)


@pytest.fixture
def repos(posix):
    host, location = posix.space()
    return Git(posix, Space(posix, host, location))


def checkout(repos, place, name=None):
    """A clone of a new remote at `place` (below the case's folder) with a
    commit of its own."""
    bare, _ = repos.remote(name or place.name)
    place.parent.mkdir(parents=True, exist_ok=True)
    git(place.parent, "clone", "-q", str(bare), place.name)
    commit(place, "mine", "mine\n")
    return place


def busy(p):
    """Work of every kind that must survive the move: staged, changed and
    untracked files, a stash, a link and an executable file."""
    commit(p, "run.sh", "#!/bin/sh\n")
    (p / "run.sh").chmod(0o755)
    os.symlink("a", p / "link")
    git(p, "add", "link", "run.sh")
    git(p, "commit", "-qm", "modes")
    (p / "a").write_text("stashed\n")
    git(p, "stash", "-q")
    (p / "a").write_text("changed\n")
    (p / "staged").write_text("s\n")
    git(p, "add", "staged")
    (p / "untracked").write_text("u\n")


def state(p):
    """What a work tree says of itself: status with branch, HEAD and stashes,
    and the stashes' contents."""
    return (git(p, "status", "--porcelain=v2", "--branch", "--show-stash", "--untracked-files=all"),
            git(p, "stash", "list", "-p"), git(p, "remote", "-v"))


def test_adopt_at_depth_with_tags_keeps_every_repository_as_it_was(repos):
    src = repos.zv.tmp / "src"
    deep = checkout(repos, src / "a" / "deep" / "p1")
    busy(deep)
    outside = repos.zv.tmp / "wt-outside"
    git(deep, "worktree", "add", "-q", str(outside))
    git(deep, "worktree", "add", "-q", "inner")
    top = checkout(repos, src / "p2")
    sub_bare, _ = repos.remote("sub")
    git(top, "-c", "protocol.file.allow=always", "submodule", "add", "-q", str(sub_bare), "sub")
    git(top, "commit", "-qm", "sub")
    (top / "sub" / "a").write_text("changed in the submodule\n")
    nested = checkout(repos, top / "vendor" / "nested")  # part of p2
    hidden = checkout(repos, src / ".cache" / "p3")
    before = {"p1": state(deep), "p2": state(top), "sub": state(top / "sub"),
              "nested": state(nested), "outside": state(outside)}

    r = repos.run("adopt", str(src), "--tag", "work", "--tag", "go", "--yes")
    assert r.rc == 0, r
    home = repos.space.home
    assert sorted(p.name for p in home.iterdir()) == ["p1", "p2"]
    assert not deep.exists() and not top.exists()
    assert hidden.is_dir()  # never looked at
    for name in ("p1", "p2"):
        assert "已收入 %s" % (home / name) in r.out
        for at in ("", "work/", "go/"):
            assert (repos.space.host / (at + name + ".lnk")).is_file(), at + name
    after = {"p1": state(home / "p1"), "p2": state(home / "p2"),
             "sub": state(home / "p2" / "sub"), "nested": state(home / "p2" / "vendor" / "nested"),
             "outside": state(outside)}
    assert after == before
    # Both linked worktrees lead to the repository where it is now.
    listed = git(home / "p1", "worktree", "list", "--porcelain")
    assert "worktree %s\n" % outside in listed and "worktree %s\n" % (home / "p1" / "inner") in listed
    assert "prunable" not in listed
    assert git(outside, "rev-parse", "--git-common-dir").strip() == str(home / "p1" / ".git")
    assert git(home / "p1" / "inner", "rev-parse", "--git-common-dir").strip() == \
        str(home / "p1" / ".git")
    r = repos.run("tag", "ls", "work")
    assert r.rc == 0 and "p1" in r.out and "p2" in r.out, r


def merge_in_progress(p):
    git(p, "checkout", "-q", "-b", "side")
    commit(p, "a", "side\n")
    git(p, "checkout", "-q", "main")
    commit(p, "a", "main\n")
    # It stops on the conflict: that is the point.
    subprocess.run([GIT, "merge", "-q", "side"], cwd=p, capture_output=True, timeout=30,
                   env=dict(os.environ, **ENV, HOME=str(p), GIT_CONFIG_GLOBAL="/dev/null"))
    assert (p / ".git" / "MERGE_HEAD").exists()


def test_each_refusal_names_the_path_and_reason_and_the_others_go_on(repos):
    src = repos.zv.tmp / "src"
    clash = checkout(repos, src / "clash")
    repos.space.projects("clash")
    merging = checkout(repos, src / "merging")
    merge_in_progress(merging)
    elsewhere = checkout(repos, src / "elsewhere")
    git(elsewhere, "config", "core.worktree", str(repos.zv.tmp))
    main = checkout(repos, repos.zv.tmp / "main")
    git(main, "worktree", "add", "-q", str(src / "linked"))
    fine = checkout(repos, src / "fine")
    r = repos.run("adopt", str(src), "--yes")
    assert r.rc == 1, r
    assert refused(clash, "_home 中已有 clash") in r.out
    assert refused(merging, "merge 正在进行，完成或中止后再收入") in r.out
    assert refused(elsewhere, "设置了 core.worktree，工作区不在这里") in r.out
    assert refused(src / "linked", ".git 是文件 (链接的工作树或子模块)，只能随它的仓库一起移动") in r.out
    assert (repos.space.home / "fine" / ".git").is_dir() and not fine.exists()
    for p in (clash, merging, elsewhere, src / "linked"):
        assert (p / ".git").exists(), p
    assert not (repos.space.home / "clash" / ".git").exists()


def test_a_dotfiles_repository_at_the_home_folder_stays(repos):
    home = repos.zv.home
    git(home, "init", "-q")
    commit(home, ".bashrc", "x\n")
    r = repos.run("adopt", str(home), "--yes")
    assert r.rc == 1, r
    assert refused(home, "包含用户主目录 (dotfiles 仓库)，不能移动") in r.out
    assert (home / ".git").is_dir() and (home / ".nookery.yaml").is_file()
    assert list(repos.space.home.iterdir()) == []


def test_the_space_is_not_entered_and_a_repository_holding_it_stays(repos):
    # A space inside a folder of checkouts: its projects are no checkouts
    # to take in, and a checkout that holds the space cannot move into it.
    outer = repos.zv.tmp / "outer"
    (outer / "ws").mkdir(parents=True)
    Space(repos.zv, outer / "ws", str(outer / "ws") + "/")
    git(outer / "ws" / "_home", "init", "-q", "inside")
    other = checkout(repos, outer / "src" / "other")
    r = repos.run("adopt", str(outer), "--dry-run")
    assert r.rc == 0, r
    assert r.out == "  %s → %s\n%s\n" % (other, outer / "ws" / "_home" / "other", DRY_RUN)
    git(outer, "init", "-q")
    r = repos.run("adopt", str(outer), "--dry-run")
    assert r.rc == 1, r
    assert r.out == "%s\n%s\n" % (refused(outer, "包含 space，不能移入其中"), DRY_RUN)


def tree_of(folder):
    return sorted((str(p.relative_to(folder)), p.is_dir()) for p in folder.rglob("*"))


def test_dry_run_and_no_console_change_nothing(repos):
    src = repos.zv.tmp / "src"
    p = checkout(repos, src / "x" / "p")
    before = tree_of(repos.zv.tmp)
    r = repos.run("adopt", str(src), "--dry-run", "--tag", "t")
    assert r.rc == 0, r
    assert r.out == "  %s → %s\n%s\n" % (p, repos.space.home / "p", DRY_RUN)
    r = repos.run("adopt", str(src))  # standard input is no console
    assert r.rc == 1, r
    assert r.out.endswith(NEEDS_YES)
    assert tree_of(repos.zv.tmp) == before


@pytest.mark.parametrize("answer,moved", [("y", True), ("yes", True), ("n", False), ("", False)])
def test_on_a_console_the_moves_are_listed_and_a_yes_asked_for(repos, answer, moved):
    from conftest import NATIVE_BIN
    from test_remove import Terminal
    src = repos.zv.tmp / "src"
    p = checkout(repos, src / "p")
    env = repos.zv.env({"PATH": str(repos.zv.bin), "GIT_CONFIG_NOSYSTEM": "1"})
    term = Terminal([str(NATIVE_BIN), "adopt", str(src)], env)
    asked = term.read_until("[y/N] ".encode())
    assert "  %s → %s\r\n收入以上 1 个仓库？[y/N] " % (p, repos.space.home / "p") in asked
    os.write(term.fd, (answer + "\n").encode())
    rc = term.finish()
    out = term.out.decode("utf-8", "replace")
    assert rc == (0 if moved else 1), out
    assert (repos.space.home / "p" / ".git").is_dir() == moved
    assert p.exists() != moved
    if not moved:
        assert "未收入任何仓库" in out


@contextlib.contextmanager
def mounted_tmpfs(folder):
    """A tmpfs of the case's own at `folder`, unmounted when it ends; the
    case is skipped where the machine refuses to mount one."""
    folder.mkdir(parents=True, exist_ok=True)
    mount = shutil.which("mount") or "/bin/mount"
    if os.geteuid() != 0:
        pytest.skip("a tmpfs needs root here (mount as a user is refused)")
    r = subprocess.run([mount, "-t", "tmpfs", "-o", "size=256m,mode=0755", "zv-adopt-case",
                        str(folder)], capture_output=True, timeout=30)
    if r.returncode != 0:
        pytest.skip("the machine refuses a tmpfs mount: %s" % r.stderr.decode().strip())
    try:
        assert os.stat(folder).st_dev != os.stat(folder.parent).st_dev
        yield folder
    finally:
        umount = shutil.which("umount") or "/bin/umount"
        if subprocess.run([umount, str(folder)], capture_output=True, timeout=30).returncode:
            subprocess.run([umount, "-l", str(folder)], capture_output=True, timeout=30)


@pytest.fixture
def volume(repos):
    """A second file system, beside the case's folder."""
    with mounted_tmpfs(repos.zv.tmp / "vol") as folder:
        yield folder


@pytest.fixture
def across(volume):
    """Where the checkouts are: on the second file system."""
    return volume / "src", {}


def test_across_volumes_the_copy_is_checked_before_the_source_goes(repos, across):
    src, env = across
    p = checkout(repos, src / "p")
    busy(p)
    outside = repos.zv.tmp / "wt"
    git(p, "worktree", "add", "-q", str(outside))
    before = state(p)
    r = repos.run("adopt", str(src), "--yes", "--tag", "t", extra=env)
    assert r.rc == 0, r
    moved = repos.space.home / "p"
    assert not p.exists() and state(moved) == before
    assert os.readlink(moved / "link") == "a" and os.access(moved / "run.sh", os.X_OK)
    assert git(outside, "rev-parse", "--git-common-dir").strip() == str(moved / ".git")
    assert (repos.space.host / "t" / "p.lnk").is_file()
    assert [e.name for e in repos.space.home.iterdir()] == ["p"]  # no copy left


# A clean filter whose output holds the folder git runs it in: the copy's
# files hash to other contents than the source's, so git's status differs.
WHERE = """#!/bin/sh
while IFS= read -r l; do printf '%s\\n' "$l"; done
printf '%s\\n' "$PWD"
"""


def test_across_volumes_a_copy_that_differs_goes_and_the_source_stays(repos, across):
    src, env = across
    p = checkout(repos, src / "p")
    where = repos.zv.tmp / "where.sh"
    where.write_text(WHERE)
    where.chmod(0o755)
    git(p, "config", "filter.where.clean", str(where))
    (p / ".gitattributes").write_text("* filter=where\n")
    commit(p, "f", "text\n")
    git(p, "add", ".gitattributes")
    git(p, "commit", "-qm", "attributes")
    before = tree_of(p)
    r = repos.run("adopt", str(src), "--yes", "--tag", "t", extra=env)
    assert r.rc == 1, r
    assert refused(p, "副本与原处不符 (git status)，已删除副本，原处未动") in r.out
    assert tree_of(p) == before
    assert list(repos.space.home.iterdir()) == []
    assert not (repos.space.host / "p.lnk").exists() and not (repos.space.host / "t").exists()


# A clean filter that, run by git in the copy (which zv asks for its status
# once the copy is made), saves the source's files as another program would
# while zv works: the same moment on every run. Run in the source itself it
# only passes its input on.
SAVER = """#!/bin/sh
if [ "$PWD" != "%(source)s" ] && [ ! -e "%(marker)s" ]; then
    : > "%(marker)s"
    %(saves)s
fi
cat
"""

SAVES = {
    # An untracked file written over with as many bytes.
    "notes.txt": 'printf "NOTES\\n" > "%(source)s/notes.txt"',
    # A tracked file, the same.
    "conf.ini": 'printf "k=2\\n" > "%(source)s/conf.ini"',
    # A new file in a folder of its own.
    "new": '/bin/mkdir "%(source)s/new" && printf "d\\n" > "%(source)s/new/draft.txt"',
}


@pytest.mark.parametrize("saved", list(SAVES))
def test_across_volumes_an_edit_saved_meanwhile_keeps_the_source(repos, across, saved):
    src, env = across
    p = checkout(repos, src / "p")
    for i in range(300):  # enough files that the copy takes a while
        (p / ("f%03d" % i)).write_text("x\n")
    commit(p, "conf.ini", "k=1\n")
    (p / "notes.txt").write_text("notes\n")
    marker = repos.zv.tmp / "saved"
    saver = repos.zv.tmp / "saver.sh"
    saver.write_text(SAVER % {"source": p, "marker": marker,
                              "saves": SAVES[saved] % {"source": p}})
    saver.chmod(0o755)
    git(p, "config", "filter.saver.clean", str(saver))
    (p / ".git" / "info" / "attributes").write_text("*.ini filter=saver\n")
    r = repos.run("adopt", str(src), "--yes", extra=env)
    assert marker.exists(), r  # the save happened, while zv worked
    assert r.rc == 1, r
    assert refused(p, "复制期间 %s 有了改动，已删除副本，原处未动" % (p / saved)) in r.out
    # The source is where it was, with the edit; no copy, no project.
    assert (p / ".git").is_dir()
    assert (p / "notes.txt").read_text() == ("NOTES\n" if saved == "notes.txt" else "notes\n")
    assert (p / "conf.ini").read_text() == ("k=2\n" if saved == "conf.ini" else "k=1\n")
    assert (p / "new" / "draft.txt").exists() == (saved == "new")
    assert list(repos.space.home.iterdir()) == []
    assert sorted(e.name for e in src.iterdir()) == ["p"]  # nothing aside is left


def shared_pair(repos, src):
    """`base` and `derived`, a clone of it that borrows its objects."""
    base = checkout(repos, src / "base")
    git(src, "clone", "-q", "--shared", str(base), "derived")
    derived = src / "derived"
    commit(derived, "own", "own\n")
    return base, derived


@pytest.fixture(params=["one volume", "across volumes"])
def place(request, repos):
    """Where the checkouts are: beside the space, or on a second file system."""
    if request.param == "one volume":
        yield repos.zv.tmp / "src"
        return
    with mounted_tmpfs(repos.zv.tmp / "vol") as folder:
        yield folder / "src"


def test_borrowers_moved_together_are_pointed_at_the_new_place(repos, place):
    base, derived = shared_pair(repos, place)
    log = git(derived, "log", "--format=%H")
    r = repos.run("adopt", str(place), "--yes")
    assert r.rc == 0, r
    home = repos.space.home
    alternates = (home / "derived" / ".git" / "objects" / "info" / "alternates").read_text()
    assert alternates == "%s\n" % (home / "base" / ".git" / "objects")
    assert git(home / "derived", "log", "--format=%H") == log
    git(home / "derived", "fsck", "--connectivity-only", "--no-dangling")
    assert not base.exists() and not derived.exists()


def submodule_borrowing(repos, base):
    """A project of `_home` whose submodule's repository borrows `base`'s
    objects (`git submodule add --reference`) and holds none of them."""
    sub_bare = repos.remotes / "sub.git"
    git(repos.remotes, "clone", "-q", "--bare", str(base), sub_bare.name)
    top, _ = repos.clone("top")
    git(top, "-c", "protocol.file.allow=always", "submodule", "add", "-q", "--reference",
        str(base), str(sub_bare), "sub")
    objects = top / ".git" / "modules" / "sub" / "objects"
    for d in objects.iterdir():
        if len(d.name) == 2:
            shutil.rmtree(d)
    git(top / "sub", "fsck", "--connectivity-only", "--no-dangling")
    return top / "sub"


def test_a_repository_a_moving_submodule_borrows_from_stays(repos):
    """The submodule's alternates are not rewritten: what they name stays,
    and the superproject, whose submodule borrows from it, moves."""
    src = repos.zv.tmp / "src"
    base = checkout(repos, src / "base")
    sub = submodule_borrowing(repos, base)
    top = src / "top"
    os.rename(sub.parent, top)
    r = repos.run("adopt", str(src), "--yes")
    assert r.rc == 1, r
    assert refused(base, "仓库 %s 借用它的对象 (objects/info/alternates)，它不能移动" % top) in r.out
    assert (base / ".git").is_dir() and not (repos.space.home / "base").exists()
    git(repos.space.home / "top" / "sub", "fsck", "--connectivity-only", "--no-dangling")


@pytest.mark.parametrize("borrower", ["a project of _home", "refused in the same run",
                                      "a submodule of a project",
                                      "a linked worktree in _home",
                                      "a project whose repository is kept apart",
                                      "a project whose alternates are quoted"])
def test_a_repository_others_borrow_from_stays(repos, borrower):
    """Whatever `.git` of the borrower is (a folder, or a file that names
    its repository elsewhere), the store it borrows from stays."""
    src = repos.zv.tmp / "src"
    base = checkout(repos, src / "base")
    elsewhere = repos.zv.tmp / "elsewhere"
    elsewhere.mkdir()
    if borrower == "a project of _home":
        at = repos.space.home / "derived"
        git(repos.space.home, "clone", "-q", "--shared", str(base), "derived")
    elif borrower == "a linked worktree in _home":
        # Its objects are those of the repository it belongs to, outside
        # the space, which borrows them from base.
        git(elsewhere, "clone", "-q", "--shared", str(base), "derived")
        at = repos.space.home / "wt"
        git(elsewhere / "derived", "worktree", "add", "-q", "-b", "wt", str(at))
    elif borrower == "a project whose repository is kept apart":
        at = repos.space.home / "kept"
        git(repos.space.home, "clone", "-q", "--shared", "--separate-git-dir",
            str(elsewhere / "kept.git"), str(base), "kept")
    elif borrower == "a project whose alternates are quoted":
        # git reads a line in double quotes unquoted.
        at = repos.space.home / "derived"
        git(repos.space.home, "clone", "-q", "--shared", str(base), "derived")
        alternates = at / ".git" / "objects" / "info" / "alternates"
        alternates.write_text('"%s"\n' % alternates.read_text().strip())
        git(at, "fsck", "--connectivity-only", "--no-dangling")
    elif borrower == "a submodule of a project":
        sub = submodule_borrowing(repos, base)
        at = repos.space.home / "top"
    else:
        at = src / "derived"
        git(src, "clone", "-q", "--shared", str(base), "derived")
        repos.space.projects("derived")  # the name is taken: derived stays
    r = repos.run("adopt", str(src), "--yes")
    assert r.rc == 1, r
    assert refused(base, "仓库 %s 借用它的对象 (objects/info/alternates)，它不能移动" % at) in r.out
    assert (base / ".git").is_dir() and not (repos.space.home / "base").exists()
    git(sub if borrower == "a submodule of a project" else at, "fsck", "--connectivity-only",
        "--no-dangling")


def test_a_borrower_whose_alternates_are_quoted_stays(repos):
    """Its alternates would be written again after the move, and zv writes
    no quoted line: it stays, and so does what it borrows from."""
    base = checkout(repos, repos.zv.tmp / "base")
    src = repos.zv.tmp / "src"
    src.mkdir()
    git(src, "clone", "-q", "--shared", str(base), "derived")
    alternates = src / "derived" / ".git" / "objects" / "info" / "alternates"
    alternates.write_text('"%s"\n' % alternates.read_text().strip())
    r = repos.run("adopt", str(src / "derived"), "--yes")
    assert r.rc == 1, r
    assert refused(src / "derived", "无法改写 %s: 带引号的路径" % alternates) in r.out, r
    assert (src / "derived" / ".git").is_dir() and not (repos.space.home / "derived").exists()


def in_a_work_tree(repos):
    """A checkout inside a work tree that does not track it: git is asked."""
    outer = repos.zv.tmp / "outer"
    git(repos.zv.tmp, "init", "-q", "outer")
    return outer, checkout(repos, outer / "p")


def test_a_git_that_does_not_answer_whether_it_tracks_the_tree_refuses(repos):
    """Ended at the `timeout` setting: no answer is no leave to move."""
    outer, p = in_a_work_tree(repos)
    settings(repos.zv, timeout=2)
    hanging_git(repos, "ls-files -z")
    r = repos.run("adopt", str(outer / "p"), "--yes")
    assert (r.rc, r.out.splitlines()) == (
        1, [refused(p, "git 出错: 超时，已停止")]), r
    assert (p / ".git").is_dir() and list(repos.space.home.iterdir()) == []


def test_a_git_fsck_that_does_not_answer_is_ended_and_said(repos):
    src = repos.zv.tmp / "src"
    shared_pair(repos, src)
    settings(repos.zv, timeout=2)
    hanging_git(repos, "fsck")
    r = repos.run("adopt", str(src), "--yes")
    assert r.rc == 1, r
    assert "git fsck 在 %s 中发现问题: 超时，已停止" % (repos.space.home / "derived") in r.out.splitlines(), r
    assert (repos.space.home / "derived" / ".git").is_dir()


def test_a_moved_borrower_whose_objects_are_missing_is_said(repos):
    src = repos.zv.tmp / "src"
    src.mkdir()
    base = checkout(repos, repos.zv.tmp / "base")
    git(src, "clone", "-q", "--shared", str(base), "derived")
    # Its HEAD on a branch not made yet, its other branches needing what
    # it borrowed: no empty repository.
    git(src, "clone", "-q", "--shared", str(base), "orphan")
    git(src / "orphan", "checkout", "-q", "--orphan", "fresh")
    shutil.rmtree(base)  # what it borrowed is gone already
    empty = src / "empty"
    git(src, "init", "-q", "empty")
    (empty / ".git" / "objects" / "info" / "alternates").write_text(
        str(repos.zv.tmp / "nowhere" / "objects") + "\n")
    r = repos.run("adopt", str(src), "--yes")
    assert r.rc == 1, r
    assert "git fsck 在 %s 中发现问题: " % (repos.space.home / "derived") in r.out
    assert "git fsck 在 %s 中发现问题: " % (repos.space.home / "orphan") in r.out
    assert "git fsck 在 %s" % (repos.space.home / "empty") not in r.out  # no commit yet


def absolute_submodule(repos, src):
    """A superproject whose submodule's links are absolute paths, as older
    git wrote them."""
    top = checkout(repos, src / "top")
    sub_bare, _ = repos.remote("sub")
    git(top, "-c", "protocol.file.allow=always", "submodule", "add", "-q", str(sub_bare), "sub")
    git(top, "commit", "-qm", "sub")
    (top / "sub" / ".git").write_text("gitdir: %s\n" % (top / ".git" / "modules" / "sub"))
    git(top, "config", "--file", str(top / ".git" / "modules" / "sub" / "config"),
        "core.worktree", str(top / "sub"))
    (top / "sub" / "a").write_text("changed in the submodule\n")
    return top


def test_absolute_submodule_links_are_rewritten_relative(repos, place):
    top = absolute_submodule(repos, place)
    before = state(top), state(top / "sub")
    r = repos.run("adopt", str(place), "--yes")
    assert r.rc == 0, r
    moved = repos.space.home / "top"
    assert not top.exists()
    assert (moved / "sub" / ".git").read_text() == "gitdir: ../.git/modules/sub\n"
    assert git(moved / "sub", "config", "core.worktree").strip() == "../../../sub"
    assert (state(moved), state(moved / "sub")) == before


def test_a_submodule_link_that_cannot_be_rewritten_refuses_the_repository(repos):
    src = repos.zv.tmp / "src"
    top = absolute_submodule(repos, src)
    (top / "sub" / ".git").unlink()
    (top / "sub" / ".git").symlink_to(top / ".git" / "modules" / "sub")
    r = repos.run("adopt", str(src), "--yes")
    assert r.rc == 1, r
    assert refused(top, "无法改写 %s: 是链接" % (top / "sub" / ".git")) in r.out
    assert (top / ".git").is_dir() and list(repos.space.home.iterdir()) == []


def enclosing(repos, how):
    """`proj`, a work tree, with `sub`, a repository of its own, inside it."""
    proj = checkout(repos, repos.zv.tmp / "proj")
    sub = proj / "sub"
    if how == "tracks a file":
        # Tracked by proj first; a repository made there later.
        sub.mkdir()
        commit(proj, "sub/notes", "n\n")
        git(sub, "init", "-q")
        commit(sub, "b", "b\n")
        return proj, sub
    checkout(repos, sub, "sub")
    if how == "has it as a submodule":
        git(proj, "-c", "protocol.file.allow=always", "submodule", "add", "-q",
            str(repos.remotes / "sub.git"), "sub")
        git(proj, "commit", "-qm", "sub")
    return proj, sub


@pytest.mark.parametrize("how", ["tracks a file", "has it as a submodule", "tracks nothing there"])
def test_a_repository_inside_a_work_tree_that_tracks_it_stays(repos, how):
    proj, sub = enclosing(repos, how)
    before = git(proj, "status", "--porcelain")
    r = repos.run("adopt", str(sub), "--yes")
    if how == "tracks nothing there":
        assert r.rc == 0, r
        assert (repos.space.home / "sub" / ".git").is_dir() and not sub.exists()
        return
    assert r.rc == 1, r
    assert refused(sub, "在工作区 %s 之中，它跟踪这里的文件 (或把这里当作子模块)" % proj) in r.out
    assert (sub / ".git").is_dir() and git(proj, "status", "--porcelain") == before


def wine_drive(zv, letter, folder):
    """A Wine drive letter onto the folder; the caller takes it away."""
    link = zv.session.dir / "prefix" / "dosdevices" / (letter + ":")
    if os.path.lexists(link):
        pytest.skip("drive %s: is taken in the prefix" % letter)
    link.symlink_to(folder)
    return link


# ---- both families ----

def native_repository(folder):
    """A work tree made by native git: the Windows build under Wine need
    not run git to move it."""
    folder.mkdir(parents=True)
    subprocess.run(["git", "init", "-q", str(folder)], check=True, capture_output=True)
    (folder / "README").write_text("r\n")


@pytest.mark.parametrize("where", ["beside the folder given", "inside the folder given"])
def test_a_source_left_aside_is_named_by_the_next_adopt(zv, space, where):
    src = zv.tmp / "src"
    native_repository(src / "p")
    aside = src / ".zv-tmp-adopt-p"
    native_repository(aside)
    given = src / "p" if where == "beside the folder given" else src
    r = zv.run("adopt", zv.path(given), "--dry-run")
    assert r.rc == 0, r
    assert ("上次收入留下了 %s: 里面可能是原来的仓库，请检查后自行处理" % zv.path(aside)) in r.out
    assert "  %s → %s" % (zv.path(src / "p"), space.path("_home", "p")) in r.out
    assert (aside / ".git").is_dir()


def test_across_drives_the_copy_is_checked_before_the_source_goes(zv, space, fakes):
    """The copy's way of each build: natively, from a tmpfs; the Windows
    build, from a Wine drive letter onto one. git is the fake, which
    answers every status alike."""
    with mounted_tmpfs(zv.tmp / "vol") as volume:
        drive = wine_drive(zv, "y", volume) if zv.family == "wine" else None
        try:
            native_repository(volume / "src" / "tool")
            (volume / "src" / "tool" / "sub").mkdir()
            (volume / "src" / "tool" / "sub" / "f").write_text("f\n")
            fakes.git("exit 0")
            where = "Y:\\src" if drive else zv.path(volume / "src")
            r = fakes.run("adopt", where, "--yes")
            assert r.rc == 0, r
            assert "跨卷复制并检查过" in r.out
            assert (space.home / "tool" / "sub" / "f").read_text() == "f\n"
            assert (space.home / "tool" / ".git" / "HEAD").is_file()
            assert list((volume / "src").iterdir()) == []
            assert [e.name for e in space.home.iterdir()] == ["tool"]
            assert any("status" in c["args"] for c in fakes.calls("git"))
        finally:
            if drive is not None:
                drive.unlink()


def test_paths_that_name_a_moved_tree_are_rewritten(zv, space, fakes):
    """Written by hand as older git wrote them (no git needed to make them):
    a submodule's absolute links, and a borrower of a repository moved in
    the same run. The `.git` file zv writes itself; core.worktree it sets
    through git (the fake, which logs it)."""
    src = zv.tmp / "src"
    native_repository(src / "top")
    module = src / "top" / ".git" / "modules" / "sub"
    module.mkdir(parents=True)
    (module / "HEAD").write_text("ref: refs/heads/main\n")
    # git for Windows writes its paths with "/".
    def as_git(p):
        return zv.path(p).replace("\\", "/")
    (module / "config").write_text("[core]\n\tworktree = %s\n" % as_git(src / "top" / "sub"))
    (src / "top" / "sub").mkdir()
    (src / "top" / "sub" / ".git").write_text("gitdir: %s\n" % as_git(module))
    native_repository(src / "base")
    native_repository(src / "derived")
    (src / "derived" / ".git" / "objects" / "info").mkdir(parents=True, exist_ok=True)
    (src / "derived" / ".git" / "objects" / "info" / "alternates").write_text(
        zv.path(src / "base" / ".git" / "objects") + "\n")
    fakes.git("exit 0")
    r = fakes.run("adopt", zv.path(src), "--yes")
    assert r.rc == 0, r
    home = space.home
    assert (home / "top" / "sub" / ".git").read_text() == "gitdir: ../.git/modules/sub\n"
    assert (home / "derived" / ".git" / "objects" / "info" / "alternates").read_text() == \
        space.path("_home", "base", ".git", "objects") + "\n"
    calls = [c["args"] for c in fakes.calls("git")]
    assert ["config", "--file", space.path("_home", "top", ".git", "modules", "sub", "config"),
            "core.worktree", "../../../sub"] in calls
    assert ["fsck", "--connectivity-only", "--no-dangling"] in calls


def test_adopt_a_folder(zv, space):
    src = zv.tmp / "src"
    native_repository(src / "group" / "tool")
    native_repository(src / ".hidden" / "dots")
    (src / "linked").mkdir()
    (src / "linked" / ".git").write_text("gitdir: elsewhere\n")
    r = zv.run("adopt", zv.path(src), "--tag", "work", "--yes")
    assert r.rc == 1, r  # the linked worktree is refused
    assert refused(zv.path(src / "linked"),
                   ".git 是文件 (链接的工作树或子模块)，只能随它的仓库一起移动") in r.out
    assert (space.home / "tool" / ".git" / "HEAD").is_file()
    assert (space.home / "tool" / "README").read_text() == "r\n"
    assert not (src / "group" / "tool").exists()
    assert (src / ".hidden" / "dots" / ".git").is_dir()
    assert space.tree() >= {"tool.lnk", "work/", "work/tool.lnk"}
    assert "已收入 %s" % space.path("_home", "tool") in r.out


def test_a_wrong_timeout_stops_adopt_before_anything_moves(zv, space):
    """adopt reads `timeout` as the many-project commands do: a value that
    is no positive number stops it with their line."""
    src = zv.tmp / "src"
    native_repository(src / "tool")
    zv.user_config.write_text(zv.user_config.read_text() + "timeout: abc\n")
    r = zv.run("adopt", zv.path(src), "--yes")
    assert (r.rc, r.out, r.err) == (1, '设置 timeout 的值 "abc" 不是正整数\n', ""), r
    assert (src / "tool" / "README").read_text() == "r\n"
    assert not (space.home / "tool").exists()


# ---- names, clashes and what each project's line says ----

def test_a_clash_offers_the_parent_folders_name_and_as_names_one_repository(zv, space):
    """Two `utils` of a host/owner/repo layout, and a name `_home` has: the
    dry run names both clashes (the one inside the run too) with a name
    that is free; `--as` then takes the repository in under it, and is
    refused for a folder that holds more than one."""
    src = zv.tmp / "src"
    for owner in ("alice", "bob"):
        native_repository(src / owner / "utils")
    native_repository(src / "carol" / "tool")
    space.projects("tool")
    bob, alice, tool = (zv.path(src / p) for p in ("bob/utils", "alice/utils", "carol/tool"))
    r = zv.run("adopt", zv.path(src), "--dry-run")
    assert r.rc == 1, r
    assert r.out == (
        refused(bob, "本次收入的 %s 也叫 utils；可另取名字: zv adopt %s --as bob-utils" % (alice, bob))
        + "\n" + refused(tool, "_home 中已有 tool；可另取名字: zv adopt %s --as carol-tool" % tool)
        + "\n  %s → %s\n%s\n" % (alice, space.path("_home", "utils"), DRY_RUN))
    assert not (space.home / "utils").exists()

    r = zv.run("adopt", zv.path(src), "--as", "one", "--yes")
    assert (r.rc, r.out) == (1, refused(zv.path(src), "其中有 3 个仓库，--as 只能给一个仓库取名") + "\n"), r
    r = zv.run("adopt", alice, bob, "--as", "one", "--yes")
    assert (r.rc, r.out) == (1, "--as 只能用于一个目录，其中只有一个仓库\n"), r
    r = zv.run("adopt", bob, "--as", "..", "--yes")
    assert (r.rc, r.out) == (1, "项目名无效: ..\n"), r
    r = zv.run("adopt", bob, "--as", "tool", "--yes")  # a name given is not offered another
    assert (r.rc, r.out) == (1, refused(bob, "_home 中已有 tool") + "\n"), r
    assert sorted(p.name for p in space.home.iterdir()) == ["tool"]

    r = zv.run("adopt", bob, "--as", "bob-utils", "--yes")
    assert r.rc == 0, r
    assert (space.home / "bob-utils" / "README").read_text() == "r\n"
    assert (space.host / "bob-utils.lnk").is_file() and not (src / "bob" / "utils").exists()


def test_a_name_offered_is_one_no_other_repository_of_the_run_takes_or_is_offered(zv, space):
    """The name offered must work when typed after the run: not the name
    another repository of the run takes (x-utils), nor one offered to
    another already (w-utils)."""
    src = zv.tmp / "src"
    for tree in ("x/utils", "x-utils", "y/w/utils", "z/w/utils"):
        native_repository(src / tree)
    space.projects("utils")
    x, yw, zw = (zv.path(src / p) for p in ("x/utils", "y/w/utils", "z/w/utils"))
    r = zv.run("adopt", zv.path(src), "--dry-run")
    assert r.rc == 1, r
    assert set(r.out.splitlines()[:3]) == {
        refused(x, "_home 中已有 utils"),
        refused(yw, "_home 中已有 utils；可另取名字: zv adopt %s --as w-utils" % yw),
        refused(zw, "_home 中已有 utils")}, r


def test_each_project_is_one_line_and_the_shortcuts_are_said_with_verbose(zv, space):
    src = zv.tmp / "src"
    native_repository(src / "a")
    native_repository(src / "b")
    space.projects("b")
    a, b = zv.path(src / "a"), zv.path(src / "b")
    to = space.path("_home", "a")
    r = zv.run("adopt", zv.path(src), "--tag", "t", "--tag", "u", "--yes")
    assert r.rc == 1, r
    assert r.out == (refused(b, "_home 中已有 b；可另取名字: zv adopt %s --as src-b" % b) + "\n"
                     + "已收入 %s (原在 %s)，tag: t, u\n" % (to, a)), r
    assert space.tree() >= {"a.lnk", "t/a.lnk", "u/a.lnk"}

    native_repository(src / "c")
    c = zv.path(src / "c")
    r = zv.run("adopt", c, "--yes", "--verbose")
    to = space.path("_home", "c")
    made = "已创建快捷方式:   %s      %s\n" % (space.path("c.lnk"), to)
    assert (r.rc, r.out) == (0, "  %s → %s\n已收入 %s (原在 %s)\n%s" % (c, to, to, c, made)), r


def test_a_refused_tag_says_nothing_was_adopted(zv, space):
    src = zv.tmp / "src"
    native_repository(src / "a")
    r = zv.run("adopt", zv.path(src), "--tag", "a/b", "--yes")
    assert (r.rc, r.out) == (1, "tag名无效: a/b，未收入任何仓库\n"), r
    assert (src / "a" / "README").is_file() and not (space.home / "a").exists()


def stale_entries(tree):
    """The files whose index entry no longer matches them, as git sees them
    without writing the index (`diff-files` never refreshes it)."""
    env = dict(os.environ, **ENV, HOME=str(tree), GIT_CONFIG_GLOBAL="/dev/null",
               GIT_OPTIONAL_LOCKS="0")
    r = subprocess.run([GIT, "diff-files", "--name-only"], cwd=tree, env=env,
                       capture_output=True, timeout=30, check=True)
    return r.stdout.decode().split()


def test_across_volumes_the_index_of_each_copied_repository_is_fresh(repos, across):
    """A copy's files have new inodes and change times: without a refresh
    every status re-reads the whole tree, and zv's own status never writes
    the index. The submodule's index is the copy's too; a file really
    changed still shows."""
    src, env = across
    p = checkout(repos, src / "p")
    for i in range(20):
        (p / ("f%d" % i)).write_text("%d\n" % i)
    git(p, "add", ".")
    git(p, "commit", "-qm", "files")
    sub_bare, _ = repos.remote("sub")
    git(p, "-c", "protocol.file.allow=always", "submodule", "add", "-q", str(sub_bare), "sub")
    git(p, "commit", "-qm", "sub")
    (p / "f3").write_text("changed\n")
    assert stale_entries(p) == ["f3"] and stale_entries(p / "sub") == []
    r = repos.run("adopt", str(src), "--yes", extra=env)
    assert r.rc == 0, r
    moved = repos.space.home / "p"
    assert stale_entries(moved) == ["f3"]
    assert stale_entries(moved / "sub") == []
