"""Giving projects tags and taking them away."""
import re

import pytest

from conftest import Space, Wine, lnkinfo, lnkread

from texts import ASK_PROJECT, ASK_TAG


def made(space, tag, name):
    return "已创建快捷方式:   %s      %s\n" % (space.path(tag, name + ".lnk"),
                                            space.path("_home", name))


@pytest.mark.parametrize("words,out", [
    (["tag", "add"], ASK_PROJECT),
    (["tag", "new"], ASK_PROJECT),
    (["tag", "rm"], ASK_PROJECT),
    (["tag", "delete"], ASK_PROJECT),
    (["tag", "add", "demo"], ASK_TAG),
    (["tag", "create", "demo{s}"], ASK_TAG),
    (["tag", "rm", "demo"], ASK_TAG),
    (["tag", "remove", "nothing"], ASK_TAG),
])
def test_missing_words(space, words, out):
    space.projects("demo")
    r = space.zv.run(*[w.format(s=space.zv.sep) for w in words])
    assert (r.rc, r.out) == (1, out)
    assert space.tree() == set()


def test_add_to_a_missing_project_creates_nothing(space):
    r = space.zv.run("tag", "add", "demo", "go")
    assert r.out == "project not exist\n  %s\n" % space.path("_home", "demo")
    assert space.tree() == set()


def test_add_makes_folders_and_shortcuts_in_order(space):
    zv, s = space.zv, space.zv.sep
    space.projects("demo", "中文 项目")
    space.dirs("go")
    r = zv.run("tag", "ADD", "demo" + s, "go", "web" + s)
    assert (r.rc, r.out, r.err) == (0, made(space, "go", "demo") + made(space, "web", "demo"), "")
    assert space.tree() == {"go/", "web/", "go/demo.lnk", "web/demo.lnk"}
    assert zv.run("tag").out == "all tags \ngo    web    "

    r = zv.run("tag", "add", "中文 项目", "标签 一")
    assert r.out == made(space, "标签 一", "中文 项目")
    for tag, name in [("go", "demo"), ("标签 一", "中文 项目")]:
        target = space.path("_home", name)
        f = space.host / tag / (name + ".lnk")
        # Wine's shell writes the ANSI local path, where only ASCII survives
        if zv.family == "posix" or target.isascii():
            assert lnkinfo(f) == (target, target)
        assert lnkinfo(f)[1] == target
        assert lnkread(f) == (target, target)


def test_adding_again_rewrites_the_shortcut(space):
    zv = space.zv
    space.projects("demo")
    space.files("go/demo.lnk", text="not a shortcut yet")
    r = zv.run("tag", "add", "demo", "go", "go")
    assert r.out == made(space, "go", "demo") * 2
    target = space.path("_home", "demo")
    assert lnkread(space.host / "go" / "demo.lnk") == (target, target)
    assert space.tree() == {"go/", "go/demo.lnk"}


def test_a_tag_that_cannot_be_a_folder(space):
    zv = space.zv
    space.projects("demo")
    space.files("go")  # a file where the tag folder would be
    r = zv.run("tag", "add", "demo", "go", "web")
    lines = r.out.splitlines(keepends=True)
    # the folder's error, the shortcut's error and no confirmation; the
    # next tag all the same
    assert len(lines) == 3, r.out
    assert re.search(r"go", lines[0]) and lines[0] != made(space, "go", "demo")
    assert lines[1] != made(space, "go", "demo")
    assert lines[2:] == [made(space, "web", "demo")]
    assert r.rc == 1
    assert space.tree() == {"go", "web/", "web/demo.lnk"}


def removed(tag):
    return "222\nsuccess delete tag %s\n" % tag


def not_there(name, tag):
    return "222\nproject %s 不存在tag %s \nsuccess delete tag %s\n" % (name, tag, tag)


def test_remove(space):
    zv, s = space.zv, space.zv.sep
    space.projects("demo")
    space.files("go/demo.lnk", "web/demo.lnk", "web/other.lnk", "x/demo.lnk/keep")
    r = zv.run("tag", "RM", "demo" + s, "go", "web", "none", "x", "go")
    assert r.rc == 1  # x could not be removed
    assert r.out == removed("go") + removed("web") + not_there("demo", "none") + \
        "222\nfail to delete tag x\n" + not_there("demo", "go")
    # the emptied folder stays, and is still a tag
    assert space.tree() == {"go/", "web/", "web/other.lnk", "x/", "x/demo.lnk/",
                            "x/demo.lnk/keep"}
    assert zv.run("tag").out == "all tags \ngo    web    x    "
    # a project that does not exist is not looked for
    assert zv.run("tag", "delete", "gone", "web").out == not_there("gone", "web")


def test_without_the_shell_object(wine_session, tmp_path):
    """The Windows build when "WScript.Shell" cannot be made: one error line
    at start, then shortcuts are neither made nor confirmed."""
    zv = Wine(tmp_path, wine_session)
    host, location = zv.space()
    space = Space(zv, host, location)
    space.projects("demo")
    r = zv.run("tag", "add", "demo", "go", "web", env={"WINEDLLOVERRIDES": "wshom.ocx=d"})
    assert r.rc == 1
    assert len(r.out.splitlines()) == 1 and "已创建" not in r.out, r.out
    assert space.tree() == {"go/", "web/"}


@pytest.mark.parametrize("tag", ["web/", "web//"])
def test_a_tag_with_a_separator_at_its_end_names_its_shortcut_with_one(space, fakes, tag):
    """As `tag add` makes a tag given as the shell's completion leaves it,
    so does import: the shortcut is said, and made, as `web/t.lnk`."""
    space.projects("t")
    fakes.git()
    manifest = space.zv.tmp / "m.yaml"
    manifest.write_text("projects:\n- name: t\n  tags:\n  - %s\n" % tag)
    r = fakes.run("import", "--verbose", space.zv.path(manifest))
    shown = "已创建快捷方式:   %s      %s" % (space.path("web", "t.lnk"), space.path("_home", "t"))
    if tag == "web//":
        # no tag of one folder: refused as before
        assert r.rc == 1 and shown not in r.out and not (space.host / "web").exists(), r
        return
    assert r.rc == 0 and shown in r.out.splitlines(), r
    assert space.tree() == {"t.lnk", "web/", "web/t.lnk"}
    assert space.zv.run("tag", "add", "t", "web/").out.splitlines() == [shown]
