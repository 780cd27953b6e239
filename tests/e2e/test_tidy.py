"""zv tidy: what it removes, renames and reports, on fixed and on random
spaces."""
import os
import random
import re

import pytest

from conftest import Space, Wine

FOREIGN = re.compile(r".*文件夹下有个名为.*的(文件夹|其它文件)")


def status_of(out):
    """Tidy's exit status for its output: reports of foreign entries are no
    failure, every other line is one."""
    return int(any(not FOREIGN.fullmatch(line) for line in out.splitlines()))

# (what, projects, files, folders, output, tree afterwards); {s} is the
# separator, {loc} the space location.
CASES = [
    ("a space with only _home and its file", ["demo"], [], [], "", set()),
    ("valid shortcuts stay", ["demo", "web"], ["go/demo.lnk", "go/web.lnk"], [], "",
     {"go/", "go/demo.lnk", "go/web.lnk"}),
    ("dangling shortcuts go, their folder stays", ["web"], ["go/demo.lnk", "go/gone.lnk"], [], "",
     {"go/"}),
    ("an empty tag folder goes", [], [], ["go", "web"], "", set()),
    ("other entries are reported and stay", [], ["go/notes.txt", "go/demo.LNK"], ["go/old"],
     "go文件夹下有个名为demo.LNK的其它文件\ngo文件夹下有个名为notes.txt的其它文件\n"
     "go文件夹下有个名为old的文件夹\n",
     {"go/", "go/notes.txt", "go/demo.LNK", "go/old/"}),
    ("explorer's suffix is dropped", ["demo"], ["go/demo - Shortcut.lnk"], [], "",
     {"go/", "go/demo.lnk"}),
    ("renamed, then removed when the project is gone",  ["other"], ["go/demo - Shortcut.lnk"], [], "",
     {"go/"}),
    ("the suffix is matched in exact case", ["demo"], ["go/demo - shortcut.lnk"], [], "",
     {"go/"}),
    ("the renamed file replaces its plain name; the second entry then cannot go",  ["other"],
     ["go/demo - Shortcut.lnk", "go/demo.lnk", "go/keep.txt"], [],
     "删除无效project:go{s}demo.lnk失败\ngo文件夹下有个名为keep.txt的其它文件\n",
     {"go/", "go/keep.txt"}),
    ("only the suffix: the base is empty and _home exists",  ["other"], ["go/ - Shortcut.lnk"], [], "",
     {"go/", "go/.lnk"}),
    ("top-level shortcuts are renamed, never removed", [],
     ["demo.lnk", "web - Shortcut.lnk", "web.lnk", "go - shortcut.lnk", "readme.txt"], [], "",
     {"demo.lnk", "web.lnk", "go - shortcut.lnk", "readme.txt"}),
    ("names are matched against _home entries, files included", ["demo"],
     ["_home/file", "go/file.lnk", "go/demo.lnk", "go/web.lnk"], [], "",
     {"go/", "go/file.lnk", "go/demo.lnk"}),
    ("a failed rename is reported and the plain name is still looked for",  ["other"],
     ["go/x - Shortcut.lnk", "go/x.lnk/inner.lnk"], [],
     "{loc}go{s}x - Shortcut.lnk  重命名失败<error>\n删除无效project:go{s}x.lnk失败\n"
     "go文件夹下有个名为x.lnk的文件夹\n",
     {"go/", "go/x - Shortcut.lnk", "go/x.lnk/", "go/x.lnk/inner.lnk"}),
]


@pytest.mark.parametrize("case", CASES, ids=[c[0] for c in CASES])
def test_tidy(space, case):
    _, projects, files, folders, out, after = case
    zv = space.zv
    space.projects(*projects)
    space.files(*files)
    space.dirs(*folders)
    r = zv.run("tidy", "ignored")
    expected = out.format(s=zv.sep, loc=space.location)
    if "<error>" in expected:
        head, tail = expected.split("<error>")
        assert r.out.startswith(head) and r.out.endswith(tail), r.out
        assert "\n" not in r.out[len(head):len(r.out) - len(tail)]
    else:
        assert r.out == expected
    assert (r.rc, r.err) == (status_of(expected), "")
    assert space.tree() == after


def test_a_folder_home_in_other_letters(space):
    """On POSIX "_Home" is a tag like any other; on Windows it is the home
    folder itself, never a tag (Wine, over a POSIX file system, can hold
    both)."""
    space.dirs("_Home/demo", "_Home/web", "_HOME")
    r = space.zv.run("tidy")
    if space.zv.family == "posix":
        assert (r.rc, r.out) == (0, "_Home文件夹下有个名为demo的文件夹\n"
                                    "_Home文件夹下有个名为web的文件夹\n")
        assert space.tree() == {"_Home/", "_Home/demo/", "_Home/web/"}
    else:
        assert (r.rc, r.out) == (0, "")
        assert space.tree() == {"_Home/", "_Home/demo/", "_Home/web/", "_HOME/"}


def test_emptied_folders_go_on_the_next_run(space):
    space.projects("demo")
    space.files("go/gone.lnk", "web/gone - Shortcut.lnk", "web/demo.lnk")
    zv = space.zv
    assert zv.run("TIDY").out == ""
    assert space.tree() == {"go/", "web/", "web/demo.lnk"}
    assert zv.run("tidy").out == ""
    assert space.tree() == {"web/", "web/demo.lnk"}


def test_a_shortcut_whose_target_points_elsewhere(space):
    """Only the name counts, never the stored target."""
    zv = space.zv
    space.projects("demo", "web")
    zv.run("tag", "add", "demo", "go")
    os.rename(space.host / "go" / "demo.lnk", space.host / "go" / "web.lnk")
    (space.home / "demo").rename(space.home / "other")
    zv.run("tag", "add", "other", "go")
    (space.home / "other").rename(space.home / "gone")
    assert zv.run("tidy").out == ""
    assert space.tree() == {"go/", "go/web.lnk"}


def test_a_loop_of_links_in_home_keeps_the_shortcut(posix):
    """A failure other than a missing project is printed, and the shortcut stays."""
    host, location = posix.space()
    space = Space(posix, host, location)
    # A loop of links is neither there nor missing.
    os.symlink("loop", space.home / "loop")
    space.files("go/loop.lnk")
    r = posix.run("tidy")
    assert r.out.count("\n") == 1 and "loop" in r.out
    assert space.tree() == {"go/", "go/loop.lnk"}


def test_an_empty_home_beside_shortcuts_changes_nothing(space):
    """An empty _home (a volume not mounted, an empty network folder) would
    make every shortcut look dangling."""
    space.files("go/demo.lnk", "web/other - Shortcut.lnk", "_home/notes.txt")
    space.dirs("empty")
    before = space.tree()
    r = space.zv.run("tidy")
    assert (r.rc, r.out) == (1, "_home中没有任何项目，tag中却有快捷方式，可能_home所在的磁盘未挂载，未做任何改动\n")
    assert space.tree() == before
    # one project folder is enough to go on
    space.projects("demo")
    assert space.zv.run("tidy").rc == 0
    assert space.tree() == {"go/", "go/demo.lnk", "web/"}


def test_leftovers_of_ended_runs(space):
    """Temporary files older than a minute go without a word; a clone that
    was ended halfway is reported and left for the next create."""
    space.projects("demo", ".zv-tmp-clone-0123456789abcdef")
    space.files("go/demo.lnk", "go/.zv-tmp-old", "go/.zv-tmp-new", ".zv-tmp-top")
    old = 1000000000
    for p in ("go/.zv-tmp-old", ".zv-tmp-top"):
        os.utime(space.host / p, (old, old))
    r = space.zv.run("tidy")
    assert (r.rc, r.out) == (0, "未完成的克隆: %s，下次创建该项目时会删除\n" % space.path(
        "_home", ".zv-tmp-clone-0123456789abcdef"))
    assert space.tree() == {"go/", "go/demo.lnk", "go/.zv-tmp-new"}
    assert (space.home / ".zv-tmp-clone-0123456789abcdef").is_dir()


# ---- random spaces ----

PROJECT_NAMES = ["demo", "Demo", "web", "a b", "中文", "x - Shortcut", "p.lnk"]
ENTRY_NAMES = ["demo", "Demo", "web", "gone", "a b", "中文", "p", "x"]
TAG_NAMES = ["go", "Go", "web", "_Home", "t x", "空", "x.lnk"]


def random_space(space, rng, outside, links):
    """Fills the space; gives the paths of files outside it that links reach."""
    home = space.home
    # at least one: an empty _home is refused (a test of its own)
    for name in rng.sample(PROJECT_NAMES, rng.randint(1, len(PROJECT_NAMES))):
        (home / name).mkdir()
    if rng.random() < 0.3:
        (home / "file-project").write_text("f")
    counter = [0]

    def put_file(path):
        if path.exists() or path.is_symlink():
            return
        counter[0] += 1
        path.write_text("content %d" % counter[0])

    def fill(folder, depth):
        for _ in range(rng.randint(0, 6)):
            name = rng.choice(ENTRY_NAMES)
            kind = rng.random()
            if kind < 0.35:
                put_file(folder / (name + ".lnk"))
            elif kind < 0.5:
                put_file(folder / (name + " - Shortcut.lnk"))
            elif kind < 0.55:
                put_file(folder / (name + " - shortcut.lnk"))
            elif kind < 0.65:
                put_file(folder / rng.choice(["notes.txt", name + ".LNK", name]))
            elif kind < 0.8 and depth < 2:
                sub = folder / rng.choice([name, name + ".lnk"])
                if not sub.exists() and not sub.is_symlink():
                    sub.mkdir()
                    fill(sub, depth + 1)
            elif links and kind < 0.9:
                link = folder / rng.choice([name + ".lnk", name + " - Shortcut.lnk", name])
                if not link.exists() and not link.is_symlink():
                    os.symlink(rng.choice(outside), link)

    for tag in rng.sample(TAG_NAMES, rng.randint(0, len(TAG_NAMES))):
        (space.host / tag).mkdir()
        fill(space.host / tag, 0)
    for name in rng.sample(["x - Shortcut.lnk", "x.lnk", "readme.txt", "web - Shortcut.lnk"],
                           rng.randint(0, 4)):
        put_file(space.host / name)
    if links and rng.random() < 0.5:
        os.symlink(outside[0], space.host / "linked tag")


def snapshot(root):
    """path -> content (files), "<dir>" (folders) or "-> target" (links)."""
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            p = os.path.join(dirpath, name)
            rel = os.path.relpath(p, root)
            if os.path.islink(p):
                out[rel] = "-> " + os.readlink(p)
            elif os.path.isdir(p):
                out[rel] = "<dir>"
            else:
                with open(p, "rb") as f:
                    out[rel] = f.read()
    return out


def check_random_spaces(zv, tmp_path, seeds, links):
    outside_root = tmp_path / "outside"
    for seed in seeds:
        rng = random.Random(seed)
        host, location = zv.space("ws%d" % seed)
        space = Space(zv, host, location)
        outside = outside_root / str(seed)
        (outside / "dir").mkdir(parents=True)
        (outside / "dir" / "demo.lnk").write_text("outside")
        (outside / "dir" / "gone.lnk").write_text("outside")
        (outside / "file.lnk").write_text("outside")
        random_space(space, rng, [outside / "dir", outside / "file.lnk", outside / "nothing"],
                     links)
        outside_before = snapshot(outside_root)
        before = snapshot(host)
        def is_home(p):
            # on Windows "_Home" is the home folder too, never a tag
            return p == "_home" or (zv.family == "wine" and p.lower() == "_home")

        empty_tags = {p for p, v in before.items() if v == "<dir>" and os.sep not in p and
                      not is_home(p) and not os.listdir(host / p)}
        # an empty folder named like a shortcut goes as the shortcut would
        empty_lnk = {p for p, v in before.items() if v == "<dir>" and os.sep in p and
                     p.endswith(".lnk") and not os.listdir(host / p)}

        def shortcut_name(path):
            # Windows takes "x.LNK" and "x.lnk" for one name
            return (path.lower() if zv.family == "wine" else path).endswith(".lnk")

        r1 = zv.run("tidy")
        assert r1.rc == status_of(r1.out), (seed, r1)
        first = snapshot(host)
        for path, value in before.items():
            if first.get(path) == value:
                continue
            # whatever went or changed is a ".lnk" entry or an empty tag folder
            assert shortcut_name(path) or path in empty_tags, (seed, path, r1.out)
        for path in first.keys() - before.keys():
            assert shortcut_name(path), (seed, path)
        assert {p for p in before.keys() - first.keys()
                if before[p] == "<dir>"} - empty_lnk == empty_tags
        assert snapshot(outside_root) == outside_before, seed

        emptied = {p for p, v in first.items() if v == "<dir>" and os.sep not in p and
                   not is_home(p) and not os.listdir(host / p)}
        r2 = zv.run("tidy")
        assert r2.rc == status_of(r2.out), (seed, r2)
        second = snapshot(host)
        # The second run removes exactly the folders the first one emptied.
        # It may only also rename what failed to rename the first time,
        # because the plain name was then taken by a folder that has since
        # gone.
        gone = first.keys() - second.keys()
        renamed = {p: p[:-len(" - Shortcut.lnk")] + ".lnk" for p in gone
                   if p.endswith(" - Shortcut.lnk")}
        for old, new in renamed.items():
            # renamed, and gone again when its project is missing
            base = new.split(os.sep)[-1][:-len(".lnk")]
            assert second.get(new) == first[old] or (
                new not in second and not (host / "_home" / base).exists()), (seed, old)
            assert zv.path(str(host / old)) + "  重命名失败" in r1.out, (seed, old)
        assert gone - renamed.keys() == emptied, (seed, r2.out)
        for path, value in second.items():
            assert first.get(path) == value or path in renamed.values(), (seed, path)
        assert snapshot(outside_root) == outside_before, seed


def test_random_spaces(posix, tmp_path):
    check_random_spaces(posix, tmp_path, range(300), links=True)


def test_random_spaces_windows_build(wine_session, tmp_path):
    # Fewer, since each run starts Wine. Wine shows Unix links as the files
    # and folders they lead to: nothing outside may change all the same.
    check_random_spaces(Wine(tmp_path, wine_session), tmp_path, range(24), links=True)


# ---- where one listing of _home and a test per name could differ ----

def test_links_in_home_are_decided_by_the_test(posix):
    host, location = posix.space()
    space = Space(posix, host, location)
    (posix.tmp / "elsewhere").mkdir()
    os.symlink(posix.tmp / "elsewhere", space.home / "linked")  # a link to a folder
    os.symlink(posix.tmp / "nothing", space.home / "dangling")  # a link to nothing
    space.files("go/linked.lnk", "go/dangling.lnk")
    r = posix.run("tidy")
    assert (r.rc, r.out) == (0, "")
    assert space.tree() == {"go/", "go/linked.lnk"}


def test_letter_case_is_the_file_systems_own(zv):
    """A project Demo and a shortcut demo.lnk: the listing holds no "demo",
    so the file system decides, as it always did: on POSIX the shortcut
    dangles, under Wine (which ignores letter case) its project is there."""
    host, location = zv.space()
    space = Space(zv, host, location)
    space.projects("Demo")
    space.files("go/demo.lnk", "go/Demo.lnk")
    r = zv.run("tidy")
    assert (r.rc, r.out) == (0, "")
    if zv.family == "posix":
        assert space.tree() == {"go/", "go/Demo.lnk"}
    else:
        assert space.tree() == {"go/", "go/Demo.lnk", "go/demo.lnk"}


@pytest.mark.parametrize("leftover,said", [
    (".zv-tmp-adopt-0123456789abcdef",
     "未完成的收入 (跨卷复制的副本): {path}，下次收入该仓库时会删除\n"),
    (".zv-tmp-rm-0123456789abcdef", "未完成的删除: {path}，再运行 zv rm 该项目名即可删完\n"),
], ids=["an adopt's copy", "a removal's leftover"])
def test_a_leftover_in_home_is_named_for_the_run_that_clears_it(space, leftover, said):
    """An adopt's copy is cleared by the next adopt, not by create; a
    removal's leftover shows that _home is there, so the shortcuts it left
    are no sign of a volume that is not mounted."""
    space.projects(leftover)
    if "rm-" in leftover:
        space.files("go/demo.lnk")
    r = space.zv.run("tidy")
    assert (r.rc, r.out) == (0, said.format(path=space.path("_home", leftover))), r
    assert (space.home / leftover).is_dir()
    assert space.tree() <= {"go/"}
