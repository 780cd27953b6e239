"""Folders the tool may not read or change (POSIX permissions): every
failure is reported as its command says, and nothing else is touched.

As root, which permissions do not bind, the tool runs as the user nobody
in a folder of its own."""
import os
import pathlib
import re
import shutil
import tempfile

import pytest

from conftest import NATIVE_BIN, Posix, Space

NOBODY = 65534


class Refused:
    def __init__(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="zv-refused-"))
        os.chmod(self.root, 0o755)
        self.zv = Posix(self.root)
        host, location = self.zv.space()
        self.space = Space(self.zv, host, location)
        self.as_root = os.geteuid() == 0

    def run(self, *words):
        if not self.as_root:
            return self.zv.run(*words)
        for dirpath, dirnames, filenames in os.walk(self.root):
            for name in dirnames + filenames + ["."]:
                os.lchown(os.path.join(dirpath, name), NOBODY, NOBODY)

        def drop():
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)
        return self.zv.run(*words, preexec_fn=drop)

    def close(self):
        for dirpath, dirnames, _ in os.walk(self.root):
            for name in dirnames:
                os.chmod(os.path.join(dirpath, name), 0o755)
        os.chmod(self.root, 0o755)
        shutil.rmtree(self.root, ignore_errors=True)


@pytest.fixture
def refused():
    if not NATIVE_BIN.exists():
        pytest.skip("no native build")
    r = Refused()
    yield r
    r.close()


def mode(path, bits):
    os.chmod(path, bits)


def test_tidy_reports_what_it_cannot_do(refused):
    s = refused.space
    s.projects("demo")
    s.files("locked/a.lnk", "fixed/gone.lnk", "fixed/demo.lnk", "ro/gone.lnk")
    s.dirs("sealed", "empty")
    mode(s.host / "locked", 0)          # cannot be read, not empty
    mode(s.host / "sealed", 0)          # cannot be read, empty: it goes
    mode(s.host / "ro", 0o555)          # a dangling shortcut that cannot go
    r = refused.run("tidy")
    assert r.rc == 1
    sep = "/"
    assert r.out == ("打开space时出错,请检查地址\n删除空taglocked失败\n"
                     "删除无效project:ro%sgone.lnk失败\n"
                     "打开space时出错,请检查地址\n" % sep)
    mode(s.host / "locked", 0o755)
    assert s.tree() == {"fixed/", "fixed/demo.lnk", "locked/", "locked/a.lnk", "ro/",
                        "ro/gone.lnk"}


def test_tidy_in_a_space_it_may_not_change(refused):
    s = refused.space
    s.files("go/x.txt", "web - Shortcut.lnk")
    s.dirs("empty")
    mode(s.host, 0o555)
    r = refused.run("tidy")
    mode(s.host, 0o755)
    assert r.rc == 1
    assert re.fullmatch(r"删除空tagempty失败\ngo文件夹下有个名为x.txt的其它文件\n%s  重命名失败[^\n]*denied\n"
                        % re.escape(s.path("web - Shortcut.lnk")), r.out), r.out
    assert s.tree() == {"empty/", "go/", "go/x.txt", "web - Shortcut.lnk"}


def test_tidy_in_a_space_it_may_not_list(refused):
    s = refused.space
    s.dirs("empty")
    mode(s.host, 0o311)  # its files can be opened, its entries not read
    r = refused.run("tidy")
    mode(s.host, 0o755)
    assert r.out == "打开space时出错,请检查地址\n"
    assert s.tree() == {"empty/"}


def test_an_existence_test_that_fails_keeps_the_shortcut(refused):
    s = refused.space
    s.projects("demo")
    s.files("go/demo.lnk", "go/gone.lnk")
    mode(s.home, 0o600)  # its entries cannot be looked up
    r = refused.run("tidy")
    mode(s.home, 0o755)
    lines = r.out.splitlines()
    assert len(lines) == 2 and all("denied" in l for l in lines), r.out
    assert s.tree() == {"go/", "go/demo.lnk", "go/gone.lnk"}


def test_a_home_that_cannot_be_listed_is_tested_name_by_name(refused):
    s = refused.space
    s.projects("demo")
    s.files("go/demo.lnk", "go/gone.lnk")
    mode(s.home, 0o311)  # its entries can be looked up, not listed
    r = refused.run("tidy")
    mode(s.home, 0o755)
    assert (r.rc, r.out) == (0, "")
    assert s.tree() == {"go/", "go/demo.lnk"}


def test_listings_and_tags_in_folders_they_may_not_read(refused):
    s = refused.space
    s.projects("demo", "locked")
    s.files("go/demo.lnk", "web/demo.lnk")
    mode(s.home / "locked", 0)
    mode(s.host / "web", 0o311)
    r = refused.run("tag", "ls", "go", "web")
    assert r.out == "\n找不到tag： web\n\n>->- listing projects with those tags \n\ndemo\n"
    assert refused.run("ls", "locked").out == "没有该项目，请检查项目名是否正确\n"
    mode(s.home, 0o311)
    r = refused.run("ls")
    assert re.fullmatch(r">->- listing all projects \n[^\n]*denied\n", r.out), r.out
    mode(s.home, 0o755)
    mode(s.host / "go", 0o555)
    r = refused.run("tag", "rm", "demo", "go")
    assert r.out == "222\nfail to delete tag go\n"
    assert r.rc == 1
    r = refused.run("tag", "add", "demo", "go", "web")
    lines = r.out.splitlines()
    # the save fails where the folder is read-only, with no confirmation; a
    # folder that may be written but not read takes the shortcut
    assert len(lines) == 2 and "denied" in lines[0], r.out
    assert lines[1].startswith("已创建快捷方式:   ") and "web" in lines[1], r.out
    assert r.rc == 1
    mode(s.host / "go", 0o755)
    mode(s.host / "web", 0o755)
    assert s.tree() == {"go/", "go/demo.lnk", "web/", "web/demo.lnk"}


def test_open_that_cannot_save_the_editor_ends_without_opening(refused):
    s = refused.space
    s.projects("demo")
    mode(s.host, 0o555)  # the space file cannot be replaced
    r = refused.run("open", "demo", "vs")
    mode(s.host, 0o755)
    assert (r.rc, r.out) == (1, "")
    assert len(r.log) == 1 and "denied" in r.log[0], r.err
    assert (s.host / ".nookery.yaml").read_text() == 'a: ""\nb: 0\nOpen: []\n'
