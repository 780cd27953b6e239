"""Opening projects in editors, and the editor remembered for each."""
import os
import shutil
import signal
import subprocess
import time

import pytest

from conftest import NATIVE_BIN, Fakes, Space
from texts import EMPTY_SPACE_FILE

from texts import NO_PROJECT_OPENED as NO_PROJECT, NOT_FOUND, OPENED


def opening(app, folder):
    return "用打%s开仓库%s中...\n" % (app, folder)


def remembered(*entries):
    if not entries:
        return EMPTY_SPACE_FILE
    return 'a: ""\nb: 0\nOpen:\n' + "".join(
        "- Name: %s\n  Method: %s\n" % (n, m if m else '""') for n, m in entries)


def space_file(space):
    return (space.host / ".nookery.yaml").read_text(encoding="utf-8")


def folder(space, name="demo"):
    return space.path("_home", name) + space.zv.sep


def test_no_name(space, fakes):
    r = fakes.run("open")
    assert (r.rc, r.out) == (1, "请提供name\n")
    assert space_file(space) == EMPTY_SPACE_FILE


def test_named_editor_is_remembered_and_used_later(space, fakes):
    """Each step: the words, what it prints after the first line, the file
    after it; a step that opens no editor ends with status 1."""
    space.projects("demo", "web")
    fakes.vscode()
    fakes.explorer()
    d = folder(space)
    steps = [
        (["open", "demo", "VS"], opening("VS", d) + OPENED, [("demo", "VS")]),
        (["OPEN", "demo"], opening("VS", d) + OPENED, [("demo", "VS")]),
        (["open", "web", "e"], opening("e", folder(space, "web")) + OPENED,
         [("demo", "VS"), ("web", "e")]),
        (["open", "demo", "explorer", "extra"], opening("VS", d) + OPENED,
         [("demo", "VS"), ("web", "e")]),
        (["open", "demo" + space.zv.sep, "vscode"], opening("vscode", d) + OPENED,
         [("demo", "vscode"), ("web", "e")]),
        (["open", "ghost", "vs"], NO_PROJECT, [("demo", "vscode"), ("web", "e"), ("ghost", "vs")]),
        (["open", "demo", ""], opening("", d) + NOT_FOUND,
         [("demo", ""), ("web", "e"), ("ghost", "vs")]),
        (["open", "web"], opening("e", folder(space, "web")) + OPENED,
         [("demo", ""), ("web", "e"), ("ghost", "vs")]),
    ]
    for words, out, entries in steps:
        r = fakes.run(*words)
        assert (r.rc, r.out, r.err) == (0 if out.endswith(OPENED) else 1, out, ""), words
        assert space_file(space) == remembered(*entries), words


def test_editors_get_the_folder_as_their_one_argument(space, fakes):
    space.projects("demo")
    fakes.vscode()
    explorer = fakes.explorer().stem
    for app, program in (("vs", "code"), ("VSCode", "code"), ("E", explorer)):
        r = fakes.run("open", "demo", app)
        assert r.out == opening(app, folder(space)) + OPENED
        assert [c["args"] for c in fakes.calls(program, count=1)] == [[folder(space)]]


def test_folder_with_blanks_and_a_trailing_separator(zv, tmp_path):
    host, location = zv.space("My Work 空")
    space = Space(zv, host, location)
    space.projects("a b")
    fakes = Fakes(zv)
    try:
        fakes.vscode()
        r = fakes.run("open", "a b", "vs")
        assert r.out == opening("vs", folder(space, "a b")) + OPENED
        assert [c["args"] for c in fakes.calls("code", count=1)] == [[folder(space, "a b")]]
    finally:
        fakes.close()


def test_missing_project_with_and_without_editor(space, fakes):
    fakes.vscode()
    r = fakes.run("open", "ghost")
    assert r.out == NO_PROJECT
    assert space_file(space) == EMPTY_SPACE_FILE
    assert fakes.calls("code", count=1, wait=0.5) == []


def test_first_entry_of_a_name_counts(space, fakes):
    space.projects("demo")
    fakes.vscode()
    (space.host / ".nookery.yaml").write_text(remembered(("demo", "vs"), ("demo", "e")))
    r = fakes.run("open", "demo")
    assert r.out == opening("vs", folder(space)) + OPENED
    r = fakes.run("open", "demo", "VS")
    assert space_file(space) == remembered(("demo", "VS"), ("demo", "e"))


def test_names_compare_exactly(space, fakes):
    space.projects("demo")
    (space.host / ".nookery.yaml").write_text(remembered(("demo", "vs")))
    r = fakes.run("open", "Demo")
    if space.zv.family == "posix":
        # no project has the name: the one it stands for is taken, and said
        assert r.err == "没有名为 Demo 的项目，使用 demo\n"
        assert r.out.startswith(opening("vs", folder(space)))
    else:
        # Wine finds the folder in any letter case; the remembered editor is not
        assert r.out.startswith(opening("idea", space.path("_home", "Demo") + space.zv.sep))


def test_unknown_editor_names(space, fakes):
    space.projects("demo")
    for app in ("code", "goland", "pycharm", "intellij"):
        r = fakes.run("open", "demo", app)
        assert r.out == opening(app, folder(space)) + NOT_FOUND


def test_vscode_missing(space, fakes):
    space.projects("demo")
    r = fakes.run("open", "demo", "vs")
    first, error = r.out.splitlines()
    assert first + "\n" == opening("vs", folder(space))
    if space.zv.family == "posix":
        assert error == "code: not found on PATH"
    else:
        assert error.startswith("C:\\Program Files\\Microsoft VS Code\\Code.exe: ")


def test_explorer_found_on_the_search_path(space, fakes):
    space.projects("demo")
    if space.zv.family == "posix":
        # (Wine always has its own explorer)
        r = fakes.run("open", "demo", "explorer")
        assert r.out == opening("explorer", folder(space)) + "xdg-open: not found on PATH\n"
    explorer = fakes.explorer().stem
    r = fakes.run("open", "demo", "explorer")
    assert r.out == opening("explorer", folder(space)) + OPENED
    assert len(fakes.calls(explorer, count=1)) == 1


def test_idea_by_default(space, fakes):
    space.projects("demo")
    r = fakes.run("open", "demo")
    start = opening("idea", folder(space))
    assert r.out.startswith(start) and r.out.endswith(NOT_FOUND)
    if space.zv.family == "posix":
        # a missing scripts folder is normal and says nothing
        assert r.out == start + NOT_FOUND
    else:
        # the Start Menu folder's error, then nothing found
        assert len(r.out.splitlines()) == 3 and "JetBrains" in r.out.splitlines()[1]


# The IDEs on POSIX: launcher scripts first, then programs on PATH.

@pytest.mark.parametrize("app,scripts,on_path,started", [
    ("idea", ["idea"], ["idea"], "scripts/idea"),
    ("JAVA", [], ["intellij-idea-community", "idea.sh"], "path/idea.sh"),
    ("web", [], ["webstorm.sh"], "path/webstorm.sh"),
    ("WebStorm", ["webstorm"], [], "scripts/webstorm"),
    ("go", ["goland.old"], ["goland"], "path/goland"),
    ("py", [], ["pycharm-community", "pycharm-professional"], "path/pycharm-professional"),
    ("c", ["clion"], ["clion.sh"], "scripts/clion"),
    ("clion", ["CLion"], [], None),
])
def test_ides_on_posix(posix, app, scripts, on_path, started):
    host, location = posix.space()
    space = Space(posix, host, location)
    space.projects("demo")
    fakes = Fakes(posix)
    fakes.script_folder(*scripts)
    for name in on_path:
        fakes.program(name)
    r = fakes.run("open", "demo", app)
    if started is None:
        assert r.out == opening(app, folder(space)) + NOT_FOUND
        return
    assert r.out == opening(app, folder(space)) + OPENED
    kind, name = started.split("/")
    (call,) = fakes.calls(name, count=1)
    where = posix.home / Fakes.SCRIPTS if kind == "scripts" else fakes.bin
    assert (call["program"], call["args"]) == (str(where / name), [folder(space)])


def test_editor_runs_apart_from_the_tool(space, fakes):
    """POSIX: a session of its own, handles on /dev/null, not the tool's
    child, and none of the tool's pipes held open while it runs."""
    if space.zv.family != "posix":
        pytest.skip("sessions and /dev/null are POSIX")
    space.projects("demo")
    fakes.vscode()
    fakes.extra["ZV_FAKE_SLEEP"] = "30"
    env = space.zv.env(fakes.env())
    p = subprocess.Popen([str(NATIVE_BIN), "open", "demo", "vs"], env=env, cwd=space.zv.tmp,
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    # returns while the editor still sleeps: it holds none of these pipes
    out, err = p.communicate(timeout=20)
    assert out.decode() == opening("vs", folder(space)) + OPENED
    (call,) = fakes.calls("code", count=1)
    try:
        assert call["std"] == ["/dev/null"] * 3
        assert call["sid"] != os.getsid(0)
        assert call["ppid"] != p.pid
    finally:
        os.kill(call["pid"], signal.SIGTERM)


def test_start_menu_scan_under_wine(wine_session, tmp_path):
    """The Windows scan: the folder is read and matching shortcuts' targets
    are asked for. Wine cannot read TargetPath through WScript.Shell, so a
    matching shortcut gives the reader's error and then no editor."""
    from conftest import ROOT, Wine
    zv = Wine(tmp_path, wine_session)
    host, location = zv.space()
    space = Space(zv, host, location)
    space.projects("demo")
    menu = (wine_session.dir / "prefix" / "drive_c" / "ProgramData" / "Microsoft" / "Windows" /
            "Start Menu" / "Programs" / "JetBrains")
    menu.mkdir(parents=True)
    try:
        sample = ROOT / "tests" / "data" / "lnk" / "wine-demo.lnk"
        shutil.copyfile(sample, menu / "Toolbox.lnk")
        shutil.copyfile(sample, menu / "CLion 2023.1.lnk")
        r = zv.run("open", "demo", "c")
        assert r.out == opening("c", folder(space)) + NOT_FOUND
        shutil.copyfile(sample, menu / "IntelliJ IDEA 2023.1.lnk")
        # one scan reads every matching entry, whichever editor was asked for
        for app in ("go", "IDEA"):
            r = zv.run("open", "demo", app)
            first, error, last = r.out.splitlines()
            assert (first + "\n", last + "\n") == (opening(app, folder(space)), NOT_FOUND)
            assert error
    finally:
        shutil.rmtree(menu)


def test_any_program_on_path_opens_the_project(zv, space, fakes):
    space.projects("demo")
    fakes.program("myed.exe" if zv.family == "wine" else "myed")
    r = fakes.run("open", "demo", "myed")
    assert r.rc == 0, r
    [call] = fakes.calls(count=1)
    assert call["name"] == "myed" and call["args"] == [space.path("_home", "demo") + zv.sep]
    # never one of the current folder
    fakes.close()
    here = fakes.place(zv.tmp / ("other.exe" if zv.family == "wine" else "other"))
    r = fakes.run("open", "demo", "other")
    assert (r.rc, r.out.splitlines()[-1]) == (1, "找不到路径"), r
    assert here.exists()


def test_a_terminal_editor_gets_the_console_and_is_waited_for(zv, space, fakes):
    import pty
    if zv.family == "wine":
        pytest.skip("a pseudo-terminal is a POSIX console")
    posix = zv
    space.projects("demo")
    fakes.program("termed")
    fakes.extra["ZV_FAKE_SLEEP"] = "1"
    master, slave = pty.openpty()
    began = time.monotonic()
    try:
        p = subprocess.run([str(NATIVE_BIN), "open", "demo", "termed"],
                           env=posix.env(fakes.env()), cwd=posix.tmp, stdin=slave, stdout=slave,
                           stderr=subprocess.PIPE, timeout=60)
        os.close(slave)
        shown = os.read(master, 65536).decode("utf-8", "replace")
    finally:
        os.close(master)
    assert p.returncode == 0, (p, shown)
    # the editor sleeps a second before it ends: zv waited for it
    assert time.monotonic() - began >= 1
    [call] = fakes.calls(wait=0)
    assert call["args"] == [space.path("_home", "demo") + "/"]


def test_a_terminal_editor_starts_in_the_project(posix):
    """At a console a program zv waits for works in the project's folder,
    wherever zv was started; its argument stays the folder."""
    import pty
    host, location = posix.space()
    space = Space(posix, host, location)
    space.projects("demo")
    seen = posix.tmp / "seen"
    editor = posix.bin / "termed"
    editor.write_text('#!/bin/sh\n{ pwd -P; echo "$1"; } > "%s"\n' % seen)
    editor.chmod(0o755)
    elsewhere = posix.tmp / "elsewhere"
    elsewhere.mkdir()
    master, slave = pty.openpty()
    try:
        p = subprocess.run([str(NATIVE_BIN), "open", "demo", "termed"], env=posix.env(),
                           cwd=elsewhere, stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                           timeout=60)
    finally:
        os.close(slave)
        os.close(master)
    assert p.returncode == 0, p
    assert seen.read_text().splitlines() == [str((space.home / "demo").resolve()),
                                             folder(space)]


def test_a_program_that_is_not_installed_is_named(space, fakes):
    space.projects("demo")
    for app in ("nano", "Nano.exe"):
        r = fakes.run("open", "demo", app)
        # the line stays; standard error says which program PATH lacks
        assert (r.rc, r.out) == (1, opening(app, folder(space)) + NOT_FOUND), r
        assert r.err == "PATH 中找不到程序 %s\n" % app
    # an editor word or a program with a folder is no PATH lookup
    r = fakes.run("open", "demo", "go")
    assert r.out.endswith(NOT_FOUND) and "PATH" not in r.err, r


def test_open_takes_part_of_a_name_when_none_is_exact(space, fakes):
    """Each step: the words, standard error, what is opened (None: nothing)
    and the editors remembered after it."""
    zv = space.zv
    space.projects("alpha", "beta", "bravo")
    fakes.vscode()
    steps = [
        # one project stands for the name: used, said, remembered under it
        (["open", "alp", "vs"], "没有名为 alp 的项目，使用 alpha\n", "alpha", [("alpha", "vs")]),
        (["open", "PHA"], "没有名为 PHA 的项目，使用 alpha\n", "alpha", [("alpha", "vs")]),
        # several: listed, nothing opened or remembered
        (["open", "b", "vs"], "名称 b 对应多个项目：\nbeta\nbravo\n", None, [("alpha", "vs")]),
        # none: as before, the editor is remembered under the name typed
        (["open", "ghost", "vs"], "", None, [("alpha", "vs"), ("ghost", "vs")]),
        # the exact name wins over a longer one that starts with it
        (["open", "beta", "vs"], "", "beta", [("alpha", "vs"), ("ghost", "vs"), ("beta", "vs")]),
    ]
    for words, err, opened, entries in steps:
        r = fakes.run(*words)
        assert (r.rc, r.err) == (0 if opened else 1, err), (words, r)
        if opened:
            assert r.out == opening("vs", folder(space, opened)) + OPENED, (words, r)
            [call] = fakes.calls("code", count=1)
            assert call["args"] == [folder(space, opened)]
        else:
            assert r.out == ("" if err else NO_PROJECT), (words, r)
            assert fakes.calls("code", count=1, wait=0.3) == [], words
        assert space_file(space) == remembered(*entries), words
    # tag and rm keep to exact names
    r = zv.run("tag", "add", "alp", "web")
    assert r.rc == 1 and not (space.host / "web" / "alpha.lnk").exists(), r
    r = zv.run("rm", "alp", "--yes")
    assert r.rc == 1 and (space.home / "alpha").is_dir(), r


# ---- the setting editor: what open uses when nothing is remembered ----

@pytest.mark.parametrize("form", ["word", "program", "path"])
def test_the_editor_setting_opens_what_nothing_remembered_names(zv, space, fakes, form):
    """The setting takes an editor word, a program on PATH or a program
    with its folder; a remembered editor and one named on the line still
    come first."""
    wine = zv.family == "wine"
    space.projects("demo", "other")
    if form == "word":
        started, setting, shown = fakes.vscode(), "vs", "vs"
    elif form == "program":
        started = fakes.program("myed.exe" if wine else "myed")
        setting = shown = "myed"
    else:
        started = fakes.place(zv.tmp / "my editors" / ("ed.exe" if wine else "ed"))
        setting = shown = zv.path(started)
    assert zv.run("config", "editor", setting).rc == 0
    r = fakes.run("open", "demo")
    assert (r.rc, r.out) == (0, opening(shown, folder(space)) + OPENED), r
    [call] = fakes.calls(count=1)
    assert call["program"].lower().endswith(started.name.lower())
    assert call["args"] == [folder(space)]
    # nothing was remembered for it: the setting is read each time
    assert space_file(space) == remembered()
    fakes.program("named.exe" if wine else "named")
    r = fakes.run("open", "other", "named")
    assert r.rc == 0 and [c["name"] for c in fakes.calls(count=1)] == ["named"], r
    r = fakes.run("open", "other")
    assert r.rc == 0 and [c["name"] for c in fakes.calls(count=1)] == ["named"], r


def test_the_editor_setting_is_listed_and_a_wrong_one_stops_open(space, fakes):
    space.projects("demo")
    r = space.zv.run("settings", "editor")
    assert (r.rc, r.out.split()) == (0, ["editor", "idea", "(默认)"]), r
    space.zv.user_config.write_text(space.zv.user_config.read_text() + 'editor: "my\\ted"\n')
    r = fakes.run("open", "demo")
    assert (r.rc, r.out) == (1, '设置 editor 的值 "my\ted" 不是程序名\n'), r
    # an editor named on the line does not read it
    fakes.program("myed.exe" if space.zv.family == "wine" else "myed")
    r = fakes.run("open", "demo", "myed")
    assert r.rc == 0, r


def test_a_program_typed_with_a_relative_folder_is_kept_by_its_absolute_path(zv, space, fakes):
    """Read back from another folder, a relative path would name another
    program (or one a stranger put there): the word is made absolute where
    it is typed, and a relative one read back from the space's file is never
    run."""
    wine = zv.family == "wine"
    exe = "ed.exe" if wine else "ed"
    space.projects("demo", "other", "third")
    tools = zv.tmp / "tools"
    started = fakes.place(tools / exe)
    rel = "." + zv.sep + exe
    r = zv.run("config", "editor", rel, cwd=tools)
    assert r.rc == 0, r
    r = zv.run("settings", "editor")
    assert r.out.split()[:2] == ["editor", zv.path(started)], r
    r = zv.run("open", "demo", rel, cwd=tools, env=fakes.env())
    assert r.rc == 0 and len(fakes.calls(count=1)) == 1, r
    assert space_file(space) == remembered(("demo", zv.path(started)))
    r = fakes.run("open", "demo")
    assert r.rc == 0 and [c["name"] for c in fakes.calls(count=1)] == ["ed"], r
    # a relative path written into the space's file by hand names nothing
    (space.host / ".nookery.yaml").write_text(remembered(("third", rel)), encoding="utf-8")
    r = zv.run("open", "third", cwd=tools, env=fakes.env())
    assert r.rc == 1 and "找不到路径" in r.out, r


@pytest.mark.parametrize("where", ["project", "tag folder", "stranger's"])
def test_a_remembered_program_of_the_space_or_another_user_is_not_run(zv, space, fakes, where):
    """The space's file may come from elsewhere: a program it names by its
    folder is not run where it is a file of the space (a clone's contents)
    or another user's; named on the line it runs, and one of the user's own
    outside the space runs when remembered."""
    wine = zv.family == "wine"
    if where == "stranger's" and wine:
        pytest.skip("owners are not read on Windows")
    exe = "ed.exe" if wine else "ed"
    space.projects("demo")
    at = {"project": space.home / "demo" / "tools",
          "tag folder": space.host / "web",
          "stranger's": zv.tmp / "theirs"}[where]
    bad = fakes.place(at / exe)
    if where == "stranger's":
        os.chown(bad, 12345, -1)
    (space.host / ".nookery.yaml").write_text(remembered(("demo", zv.path(bad))), encoding="utf-8")
    r = fakes.run("open", "demo")
    assert r.rc == 1 and fakes.calls() == [], r
    assert zv.path(bad) in r.out, r
    # typed, it is the user's own word
    r = fakes.run("open", "demo", zv.path(bad))
    assert r.rc == 0 and len(fakes.calls(count=1)) == 1, r
    mine = fakes.place(zv.tmp / "mine" / exe)
    (space.host / ".nookery.yaml").write_text(remembered(("demo", zv.path(mine))), encoding="utf-8")
    r = fakes.run("open", "demo")
    assert r.rc == 0 and len(fakes.calls(count=1)) == 1, r


@pytest.mark.parametrize("how", ["named", "setting"])
def test_a_program_named_by_a_path_that_holds_none_is_not_found(zv, space, fakes, how):
    """As a word PATH lacks: the one line, whoever named it, and no error
    text of the system's in its place."""
    space.projects("demo")
    gone = zv.path(zv.tmp / "no such folder" / ("ed.exe" if zv.family == "wine" else "ed"))
    if how == "setting":
        assert zv.run("config", "editor", gone).rc == 0
    r = fakes.run("open", "demo", *([gone] if how == "named" else []))
    assert (r.rc, r.out) == (1, opening(gone, folder(space)) + NOT_FOUND), r
    assert fakes.calls(count=1, wait=0.3) == []
