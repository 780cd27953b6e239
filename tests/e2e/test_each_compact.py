"""zv each --compact and the setting eachcompact: a project whose program
ended with status 0 having printed at most one line is one line, its name
and that line; any other keeps its block. The fake git is the program, a
script per project folder, on both families."""
import pytest

from repos_helpers import settings


@pytest.fixture
def scripted(space, fakes):
    """Projects whose fake git follows the steps given for each."""
    def make(scripts):
        fakes.git()
        for name, steps in scripts.items():
            (space.home / name / ".git").mkdir(parents=True)
            (space.home / name / ".fake-git-script").write_text("".join(s + "\n" for s in steps))
    return make


def each(fakes, *words):
    r = fakes.run("each", *words, "--", "git", "x")
    return r.rc, r.out.replace("\r\n", "\n")


# Each project's steps, and what compact output shows of it.
CASES = {
    # a: the head waits, so that its one line is known only at its end
    "a": (["sleep 700", "out one line"], "a: one line\n"),
    "b": ([], "b: \n"),
    "c": (["crlf ended by crlf"], "c: ended by crlf\n"),
    "d": (["raw no line feed"], "d: no line feed\n"),
    "e": (["out first", "out second"], ">->- e\nfirst\nsecond\n<-<- e  完成\n"),
    "f": (["out one", "exit 3"], ">->- f\none\n<-<- f  退出码 3\n"),
    "g": (["lines 2 0"], ">->- g\n\n\n<-<- g  完成\n"),
    "h": (["exit 1"], ">->- h\n<-<- h  退出码 1\n"),
}
COMPACT = "".join(shown for _, shown in CASES.values()) + "共 8 个项目, 2 个失败\n"


def test_compact_shows_one_line_for_a_good_end_with_one_line_or_none(space, scripted, fakes):
    scripted({name: steps for name, (steps, _) in CASES.items()})
    settings(space.zv, jobs=8)
    assert each(fakes, "--compact") == (1, COMPACT)
    # without it every project keeps its block, as before
    rc, out = each(fakes)
    assert rc == 1 and out.startswith(">->- a\none line\n<-<- a  完成\n>->- b\n<-<- b  完成\n"), out


@pytest.mark.parametrize("setting,words,compact", [
    ("yes", [], True),
    ("no", [], False),
    (None, [], False),
    ("yes", ["--no-compact"], False),
    ("no", ["--compact"], True),
    # the later of the two holds
    ("yes", ["--no-compact", "--compact"], True),
    (None, ["--compact", "--no-compact"], False),
])
def test_the_setting_makes_it_the_default_and_the_options_decide_a_run(space, scripted, fakes,
                                                                       setting, words, compact):
    scripted({"a": ["out a-out"], "b": ["out b-out", "exit 2"]})
    if setting:
        assert space.zv.run("config", "eachcompact", setting).rc == 0
    rc, out = each(fakes, *words)
    first = "a: a-out\n" if compact else ">->- a\na-out\n<-<- a  完成\n"
    # exit statuses as without it
    assert (rc, out) == (1, first + ">->- b\nb-out\n<-<- b  退出码 2\n共 2 个项目, 1 个失败\n")


def test_the_setting_is_listed_and_checked(space, scripted, fakes):
    scripted({"a": ["out a-out"]})
    r = space.zv.run("settings", "eachcompact")
    assert (r.rc, r.out.split()) == (0, ["eachcompact", "no", "(默认)"]), r
    r = space.zv.run("config", "eachcompact", "YES")
    assert r.rc == 0, r
    assert space.zv.run("settings", "eachcompact").out.split()[:2] == ["eachcompact", "yes"]
    r = space.zv.run("config", "eachcompact", "maybe")
    assert (r.rc, r.out) == (1, '设置 eachcompact 的值 "maybe" 不是 yes 或 no\n'), r
    # a wrong value in the file stops each, as a wrong number does
    assert space.zv.run("config", "eachcompact", "").rc == 0
    settings(space.zv, eachcompact="often")
    assert each(fakes, "--compact") == (1, '设置 eachcompact 的值 "often" 不是 yes 或 no\n')
    assert fakes.calls("git") == []


def test_a_second_line_opens_the_block_while_the_program_runs(posix):
    """Compact, the head's first line waits; its second begins the block,
    and what follows comes as it comes: the program waits for the test to
    have seen both lines."""
    import subprocess
    from conftest import NATIVE_BIN, Space
    from repos_helpers import git
    host, location = posix.space()
    space = Space(posix, host, location)
    for name in ("a", "b"):
        git(space.home, "init", "-q", name)
    for prog in ("git", "sh", "sleep"):
        (posix.bin / prog).symlink_to("/usr/bin/" + prog if prog == "git" else "/bin/" + prog)
    marker = posix.tmp / "seen"
    p = subprocess.Popen(
        [str(NATIVE_BIN), "each", "--compact", "--", "sh", "-c",
         'case "$PWD" in */b) echo b-out; exit 0;; esac; echo first; echo second; i=0; '
         'while [ ! -e "$MARK" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done; '
         '[ -e "$MARK" ] && echo seen || echo unseen'],
        env=posix.env({"PATH": str(posix.bin), "MARK": str(marker)}), cwd=posix.tmp,
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert [p.stdout.readline() for _ in range(3)] == [b">->- a\n", b"first\n", b"second\n"]
    marker.touch()
    rest, _ = p.communicate(timeout=30)
    assert (p.returncode, rest.decode()) == (0, "seen\n<-<- a  完成\nb: b-out\n共 2 个项目, 0 个失败\n")
