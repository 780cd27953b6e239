"""The commands that read the space: projects, tags, tags of a project,
projects with tags."""
import json
import os
import re

import pytest

from texts import NO_PROJECT_LISTED as NO_PROJECT, PROJECTS, TAGS_OF, WITH_TAGS


def test_all_projects_in_byte_order_folders_only(space):
    space.projects("web", "Beta", "中文", "a b", "_home")
    space.files("_home/notes.txt")
    for word in ("ls", "LIST", "all"):
        r = space.zv.run(word)
        # the "_home" folder inside _home is skipped like the space's own
        assert (r.rc, r.out, r.err) == (0, PROJECTS + "Beta    a b    web    中文    ", ""), word


def test_all_projects_empty_and_missing_home(space):
    r = space.zv.run("ls")
    assert r.out == PROJECTS
    space.home.rmdir()
    r = space.zv.run("ls")
    assert re.fullmatch(re.escape(PROJECTS) + r"[^\n]*_home[^\n]*\n", r.out), r.out
    assert r.rc == 1


def test_all_tags(space):
    space.dirs("web", "go", "_Home", "空 tag")
    space.files("demo.lnk", "readme.txt")
    zv = space.zv
    # on Windows "_Home" is the home folder itself
    tags = ("_Home    " if zv.family == "posix" else "") + "go    web    空 tag    "
    r = zv.run("tag")
    assert r.out == "all tags \n" + tags
    for word in ("ls", "LIST"):
        r = zv.run("tag", word)
        assert r.out == "\n>->- listing all tags \n\n" + tags


def test_no_tags_prints_only_the_header(space):
    assert space.zv.run("tag").out == "all tags \n"


def test_tags_of_a_project(space):
    zv, s = space.zv, space.zv.sep
    space.projects("demo", "other")
    space.files("go/demo.lnk", "web/demo.lnk", "web/other.lnk", "old/other.lnk", "x/demo.txt",
                "_home/demo.lnk", "demo.lnk")
    space.dirs("empty")
    expected = TAGS_OF + "_home\ngo\nweb\n"
    for words in (["ls", "demo"], ["list", "demo" + s], ["ALL", "demo", "extra"]):
        r = zv.run(*words)
        # a file named like a tag is no tag, but _home is not skipped here
        assert (r.rc, r.out) == (0, expected), words
    assert zv.run("ls", "other").out == TAGS_OF + "old\nweb\n"


@pytest.mark.parametrize("name", ["nothing", "demo{s}{s}", "file", ".", "..", "", "go/..",
                                  "..{s}ws{s}_home{s}demo"])
def test_tags_of_a_missing_project(space, name):
    """Names that are no single folder of _home are no project either."""
    space.projects("demo")
    space.files("_home/file", "go/demo.lnk")
    r = space.zv.run("ls", name.format(s=space.zv.sep))
    assert (r.rc, r.out) == (1, NO_PROJECT)


def test_tags_of_part_of_a_name(space):
    """A name no project has exactly stands for the one project it matches
    as `zv path` matches it; several are listed and none is taken."""
    space.projects("alpha", "beta", "bravo")
    space.files("go/alpha.lnk", "web/beta.lnk")
    zv = space.zv
    cases = [
        # words, status, output, standard error
        (["ls", "alp"], 0, TAGS_OF + "go\n", "没有名为 alp 的项目，使用 alpha\n"),
        (["ls", "ETA"], 0, TAGS_OF + "web\n", "没有名为 ETA 的项目，使用 beta\n"),
        (["ls", "beta"], 0, TAGS_OF + "web\n", ""),
        (["ls", "b"], 1, "", "名称 b 对应多个项目：\nbeta\nbravo\n"),
        (["ls", "nothing"], 1, NO_PROJECT, ""),
        (["ls", "alp", "--json"], 0, '["go"]\n', "没有名为 alp 的项目，使用 alpha\n"),
        (["ls", "b", "--json"], 1, "[]\n", "名称 b 对应多个项目：\nbeta\nbravo\n"),
    ]
    for words, rc, out, err in cases:
        r = zv.run(*words)
        assert (r.rc, r.out, r.err) == (rc, out, err), words


def test_project_without_tags(space):
    space.projects("demo")
    space.dirs("go")
    assert space.zv.run("ls", "demo").out == TAGS_OF


def lines_after(out, head):
    assert out.startswith(head), out
    return sorted(out[len(head):].splitlines())


def test_projects_with_all_tags(space):
    space.files("go/demo.lnk", "go/web.lnk", "go/Demo.lnk", "go/notes.txt", "go/x.LNK",
                "web/demo.lnk", "web/web.lnk", "web/demo.lnk.lnk", "web/notes.txt", "web/x.LNK",
                "web/Web.lnk", "solo/only.lnk")
    space.dirs("go/sub", "web/sub", "empty")
    zv = space.zv
    r = zv.run("tag", "ls", "go", "web")
    assert lines_after(r.out, "\n" + WITH_TAGS[1:]) == ["demo", "notes.txt", "sub", "web", "x.LNK"]
    # a tag named twice counts twice; the result is the same
    r = zv.run("tag", "LIST", "go", "web", "go")
    assert lines_after(r.out, WITH_TAGS) == ["demo", "notes.txt", "sub", "web", "x.LNK"]
    assert lines_after(zv.run("tag", "ls", "solo").out, WITH_TAGS) == ["only"]
    # an empty tag folder leaves nothing in common
    assert zv.run("tag", "ls", "go", "empty").out == WITH_TAGS
    assert zv.run("tag", "ls", "solo", "go").out == WITH_TAGS


def test_projects_with_tags_when_a_tag_is_missing(space):
    space.files("go/demo.lnk", "go/web.lnk")
    zv = space.zv
    r = zv.run("tag", "ls", "go", "nope")
    assert lines_after(r.out, "\n找不到tag： nope" + WITH_TAGS) == ["demo", "web"]
    r = zv.run("tag", "ls", "nope", "none")
    assert r.out == "\n找不到tag： nope\n找不到tag： none" + WITH_TAGS


def json_of(run):
    assert run.out.endswith("]\n") and run.out.count("\n") == 1, run.out
    return json.loads(run.out)


def test_json_listings_hold_the_names_and_nothing_else(space):
    names = ["a b", "two  blanks", "中文", "--json", "q\"uote"]
    space.projects(*names)
    space.files(*("web/%s.lnk" % n for n in names), "go/a b.lnk", "web/notes.txt")
    zv = space.zv
    for words in (["ls", "--json"], ["LIST", "--json"]):
        r = zv.run(*words)
        assert (r.rc, json_of(r), r.err) == (0, sorted(names, key=lambda n: n.encode()), ""), words
    assert json_of(zv.run("tag", "--json")) == ["go", "web"]
    assert json_of(zv.run("tag", "ls", "--json")) == ["go", "web"]
    assert json_of(zv.run("tag", "--json", "ls")) == ["go", "web"]
    r = zv.run("tag", "ls", "web", "--json", "go")
    assert json_of(r) == ["a b"]
    assert json_of(zv.run("tag", "ls", "--json", "web")) == sorted(
        names + ["notes.txt"], key=lambda n: n.encode())
    # --json is never a name: the project named so is listed by "ls <name>"
    assert json_of(zv.run("ls", "a b", "--json")) == ["go", "web"]
    assert json_of(zv.run("ls", "--json", "--json")) == json_of(zv.run("ls", "--json"))
    # without the word, the output is as it was
    assert zv.run("tag").out == "all tags \ngo    web    "


def test_json_messages_go_to_standard_error_with_the_status(space):
    space.files("go/demo.lnk")
    space.projects("demo")
    zv = space.zv
    r = zv.run("tag", "ls", "go", "nope", "--json")
    assert (r.rc, json_of(r), r.err) == (1, ["demo"], "找不到tag： nope\n")
    r = zv.run("ls", "missing", "--json")
    assert (r.rc, json_of(r), r.err) == (1, [], NO_PROJECT)
    space.home.rename(space.host / "elsewhere")
    r = zv.run("ls", "--json")
    assert (r.rc, json_of(r)) == (1, [])
    assert "_home" in r.err


def test_json_of_names_that_are_no_text(posix, tmp_path):
    host, location = posix.space()
    posix.configure(location)
    (host / "_home").mkdir()
    os.mkdir(bytes(host / "_home") + b"/bad\xffname")
    (host / "_home" / "line\nbreak").mkdir()
    (host / "_home" / "\x1b[2J").mkdir()
    r = posix.run("ls", "--json")
    assert json.loads(r.out) == ["\x1b[2J", "bad\ufffdname", "line\nbreak"]
