"""zv status and --dirty and the work only this machine has: local branches
that reach commits no remote-tracking branch holds, and repositories with
no remote at all.

POSIX: real git, and the same repositories judged by `zv rm --offline`,
which must name the same branches. Both families: the fake git over
repositories whose refs and config are plain files, for the texts, for
the question git is asked only where the files cannot tell, and for paths
as Windows writes them.
"""
import json

import pytest

from conftest import Space
from repos_helpers import Git, commit, git

NO_REMOTE = "没有远程仓库"
UNPUSHED = "  这些分支或标签有远程分支中没有的提交:"


@pytest.fixture
def repos(posix):
    host, location = posix.space()
    return Git(posix, Space(posix, host, location))


def unpushed_topic(p):
    """A branch with commits of its own and no upstream; main stays clean."""
    git(p, "checkout", "-qb", "topic")
    commit(p, "t", "t\n")
    git(p, "checkout", "-q", "main")


def local_work(repos):
    """One project per case; gives those with work only here."""
    home = repos.space.home
    repos.clone("clean")
    topic, _ = repos.clone("topic")
    unpushed_topic(topic)
    ahead, _ = repos.clone("ahead")  # the current branch ahead of its upstream
    commit(ahead, "b", "mine\n")
    both, _ = repos.clone("both")
    unpushed_topic(both)
    commit(both, "b", "mine\n")
    behind, seed = repos.clone("behind")  # behind its remote: nothing only here
    commit(seed, "b", "theirs\n")
    git(seed, "push", "-q")
    git(behind, "fetch", "-q")
    old, seed = repos.clone("old")  # a branch left at a commit the remote has
    git(old, "branch", "old")
    commit(seed, "b", "theirs\n")
    git(seed, "push", "-q")
    git(old, "pull", "-q", "--ff-only")
    tagged, _ = repos.clone("tagged")  # a commit only a tag reaches: tags are not counted
    git(tagged, "checkout", "-q", "--detach")
    commit(tagged, "t", "tagged\n")
    git(tagged, "tag", "v1")
    git(tagged, "checkout", "-q", "main")
    git(home, "init", "-q", "lonely")  # no remote at all
    commit(home / "lonely", "x", "x\n")
    git(home, "init", "-q", "unborn")  # no remote, no commit yet
    return ["ahead", "both", "lonely", "topic"]


def test_status_counts_the_branches_only_this_machine_has(repos):
    with_work = local_work(repos)
    r = repos.run("status")
    assert r.rc == 0, r
    lines = r.out.splitlines()
    rows = {l.split()[0]: l.split()[1:] for l in lines[:-1]}
    assert rows == {
        "ahead": ["main", "+1", "^1"],
        "behind": ["main", "-1"],
        "both": ["main", "+1", "^2"],
        "clean": ["main"],
        "lonely": ["main", "^1", NO_REMOTE],
        "old": ["main"],
        "tagged": ["main"],
        "topic": ["main", "^1"],
        "unborn": ["main", NO_REMOTE],
    }, r
    # A column of its own: the count lines up with the others'.
    column = {l.split()[0]: l.index("^") for l in lines if "^" in l}
    assert len(set(column.values())) == 1, r
    assert lines[-1] == "共 9 个项目, 0 个有改动, 2 个领先, 1 个落后, 0 个失败", r

    r = repos.run("status", "--json")
    assert r.rc == 0 and r.err == "", r
    got = {o["name"]: (o["unpushed"], o["remotes"]) for o in json.loads(r.out)}
    assert got == {
        "ahead": (["main"], ["origin"]), "behind": ([], ["origin"]),
        "both": (["main", "topic"], ["origin"]), "clean": ([], ["origin"]),
        "lonely": (["main"], []), "old": ([], ["origin"]), "tagged": ([], ["origin"]),
        "topic": (["topic"], ["origin"]), "unborn": ([], [])}, r

    r = repos.run("status", "--dirty")
    assert [l.split()[0] for l in r.out.splitlines()[:-1]] == with_work, r
    r = repos.run("status", "--dirty", "--json")
    assert [o["name"] for o in json.loads(r.out)] == with_work, r
    r = repos.run("each", "--dirty", "--", "git", "rev-parse", "--abbrev-ref", "HEAD")
    assert r.rc == 0, r
    assert [l[5:] for l in r.out.splitlines() if l.startswith(">->- ")] == with_work, r


def rm_offline_unpushed(repos, name):
    """The branches `zv rm --offline` names as unpushed (it removes a
    project where it names nothing)."""
    r = repos.run("rm", name, "--yes", "--offline")
    lines = r.out.splitlines()
    if UNPUSHED not in lines:
        return []
    out = []
    for l in lines[lines.index(UNPUSHED) + 1:]:
        if not l.startswith("    "):
            break
        out.append(l.strip())
    return out


def test_status_and_rm_offline_name_the_same_branches(repos):
    """One judge: a remote whose address is the repository itself holds
    nothing for either, a branch deleted on the remote still looks pushed
    to both, refs packed or loose, names with a slash."""
    selfish, _ = repos.clone("selfish")
    unpushed_topic(selfish)
    git(selfish, "remote", "add", "self", ".")
    git(selfish, "fetch", "-q", "self")
    stale, _ = repos.clone("stale")
    git(stale, "checkout", "-qb", "gone")
    commit(stale, "g", "g\n")
    git(stale, "push", "-q", "origin", "gone")
    git(stale, "checkout", "-q", "main")
    git(repos.remotes / "stale.git", "branch", "-D", "gone")
    packed, _ = repos.clone("packed")
    git(packed, "checkout", "-qb", "feature/x")
    commit(packed, "f", "f\n")
    git(packed, "checkout", "-q", "main")
    git(packed, "pack-refs", "--all")
    assert not (packed / ".git" / "refs" / "heads" / "feature").exists()
    # a remote in the space, another project, holds the branch it gave
    sibling, _ = repos.clone("sibling")
    git(sibling, "remote", "add", "next", str(selfish))
    git(sibling, "fetch", "-q", "next")
    git(sibling, "branch", "-q", "topic", "next/topic")
    expected = {"packed": ["feature/x"], "selfish": ["topic"], "sibling": [], "stale": []}

    r = repos.run("status", "--json")
    assert r.rc == 0, r
    said = {o["name"]: o["unpushed"] for o in json.loads(r.out)}
    assert said == expected, r
    assert {n: rm_offline_unpushed(repos, n) for n in sorted(expected)} == expected


def test_a_branch_no_commit_ahead_of_an_upstream_that_is_no_remote_s(repos):
    """git's status counts the current branch against its upstream; only
    where that is a remote-tracking branch does "nothing ahead" mean held.
    An upstream that is a local branch whose name is also a remote's (shown
    as `origin/main` or `heads/origin/main`) holds nothing, and a branch
    behind its remote-tracking one is held."""
    local, _ = repos.clone("local")
    commit(local, "mine", "mine\n")
    git(local, "branch", "origin/main")
    git(local, "config", "branch.main.remote", ".")
    git(local, "config", "branch.main.merge", "refs/heads/origin/main")
    behind, seed = repos.clone("behind")
    commit(seed, "b", "theirs\n")
    git(seed, "push", "-q")
    git(behind, "fetch", "-q")
    expected = {"behind": [], "local": ["main", "origin/main"]}
    r = repos.run("status", "--json")
    assert r.rc == 0, r
    said = {o["name"]: (o["unpushed"], o["ahead"]) for o in json.loads(r.out)}
    assert said == {"behind": ([], 0), "local": (["main", "origin/main"], 0)}, r
    assert {n: rm_offline_unpushed(repos, n) for n in sorted(expected)} == expected


# ---- both families, with the fake git ----

A, B, C = ("%040x" % n for n in (0xa, 0xb, 0xc))


def repository(space, name, heads, remotes=None, packed=None, config=None, script=()):
    """A project whose repository is plain files: HEAD, config, loose
    branches and remote-tracking branches, a packed-refs file."""
    dot = space.home / name / ".git"
    (dot / "objects").mkdir(parents=True)
    (dot / "HEAD").write_text("ref: refs/heads/main\n")
    if config is not None:
        (dot / "config").write_text("[core]\n\tbare = false\n" + config)
    for where, refs in (("heads", heads), ("remotes", remotes or {})):
        for ref, target in refs.items():
            f = dot / "refs" / where / ref
            f.parent.mkdir(parents=True, exist_ok=True)
            f.write_text(target + "\n")
    if packed:
        (dot / "packed-refs").write_text("# pack-refs with: peeled fully-peeled sorted \n" +
                                         "".join("%s %s\n" % kv for kv in packed))
    status = ["when status", "out # branch.oid " + A, "out # branch.head main"]
    (space.home / name / ".fake-git-script").write_text("".join(
        s + "\n" for s in [*status, *script]))


ORIGIN = '[remote "origin"]\n\turl = https://host/o/x.git\n\tfetch = +refs/heads/*:refs/remotes/origin/*\n'


def test_the_files_answer_and_git_is_asked_the_rest(space, fakes):
    fakes.git()
    repository(space, "alone", {"main": A}, config="")
    repository(space, "level", {"main": A}, remotes={"origin/HEAD": "ref: refs/remotes/origin/main"},
               packed=[(A, "refs/remotes/origin/main")], config=ORIGIN)
    # Tips that are no remote's: git walks them.
    repository(space, "walked", {"main": A, "topic": B, "old": C}, remotes={"origin/main": A},
               config=ORIGIN + '[remote "self"]\n\turl = .\n',
               script=["when --no-replace-objects rev-list", "out " + B])
    # What the files cannot tell plainly: git is asked for it.
    repository(space, "included", {"main": B}, remotes={"origin/main": A},
               config=ORIGIN + "[include]\n\tpath = other\n",
               script=["when remote -v", "out origin\thttps://host/o/x.git (fetch)",
                       "out origin\thttps://host/o/x.git (push)",
                       "when --no-replace-objects rev-list", "out " + B])
    r = fakes.run("status")
    assert r.rc == 0, r
    assert r.out.splitlines() == [
        "alone     main  ^1  " + NO_REMOTE,
        "included  main  ^1",
        "level     main",
        "walked    main  ^1",
        "共 4 个项目, 0 个有改动, 0 个领先, 0 个落后, 0 个失败"], r
    # Only where the files cannot tell; a remote whose address is the
    # repository itself holds nothing, as for rm --offline.
    asked = sorted(c["args"] for c in fakes.calls("git") if c["args"][0] != "status")
    walk = ["--no-replace-objects", "rev-list", "--ignore-missing", "--exclude=refs/stash",
            "--exclude=refs/remotes/*", "--exclude=refs/prefetch/*", "--exclude=refs/bisect/*",
            "--exclude=refs/rewritten/*", "--exclude=refs/worktree/*", "--all", "--not"]
    assert asked == [walk + ["--exclude=self/*", "--remotes"], walk + ["--remotes"], ["remote", "-v"]], asked

    r = fakes.run("status", "--json", "-p", "alone,walked")
    assert [(o["unpushed"], o["remotes"]) for o in json.loads(r.out)] == [
        (["main"], []), (["topic"], ["origin", "self"])], r
    r = fakes.run("status", "--dirty")
    assert [l.split()[0] for l in r.out.splitlines()[:-1]] == ["alone", "included", "walked"], r


def test_a_walk_that_fails_fails_the_project(space, fakes):
    fakes.git()
    repository(space, "broken", {"main": B}, remotes={"origin/main": A}, config=ORIGIN,
               script=["when --no-replace-objects rev-list", "err fatal: bad object " + B, "exit 128"])
    r = fakes.run("status")
    assert (r.rc, r.out.splitlines()) == (1, [
        "broken  fatal: bad object " + B,
        "共 1 个项目, 0 个有改动, 0 个领先, 0 个落后, 1 个失败"]), r
    r = fakes.run("each", "--dirty", "--", "git", "status")
    assert ">->- broken" in r.out.splitlines(), r  # it cannot be told: it stays


@pytest.mark.parametrize("where,name,oid", [
    ("loose", "bad name", None),   # a blank: no ref name git accepts
    ("loose", "x..y", None),
    ("loose", "dot.", None),
    ("loose", "zero", "0" * 40),   # the null id: a broken ref
    ("packed", "p~1", None),
    ("packed", "packed bad", None),
])
def test_refs_git_passes_over_are_not_branches(repos, where, name, oid):
    """A ref file whose name or id git takes for broken is passed over by
    git's listing: the files must not make a branch of it. Without a
    remote the tips alone decide, so no walk of git's hides it."""
    home = repos.space.home
    git(home, "init", "-q", "p")
    p = home / "p"
    commit(p, "x", "x\n")
    oid = oid or git(p, "rev-parse", "HEAD").strip()
    git(p, "pack-refs", "--all")
    if where == "loose":
        (p / ".git" / "refs" / "heads" / name).write_text(oid + "\n")
    else:
        with open(p / ".git" / "packed-refs", "a") as f:
            f.write(f"{oid} refs/heads/{name}\n")
    listed = git(p, "for-each-ref", "--format=%(refname)", "refs/heads")
    assert listed.split() == ["refs/heads/main"]
    r = repos.run("status", "--json")
    assert r.rc == 0, r
    assert [o["unpushed"] for o in json.loads(r.out)] == [["main"]], r
