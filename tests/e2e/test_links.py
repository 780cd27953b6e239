"""Nothing written or deleted through links, nothing half-made taken for
done: links planted in the space (under Wine, Unix links, which Wine shows
as the files and folders they lead to), runs that were ended halfway, runs
at the same time, and names that only look like names."""
import os
import pty
import select
import signal
import subprocess
import time

import pytest

from conftest import NATIVE_BIN, Fakes, Space, lnkread, opens_at_once
from test_manifest import home_names



def refused_tag(tag):
    return "tag名无效，已跳过: %s\n" % tag


@pytest.fixture
def planted(space):
    """A space with a project "p", and beside it a folder of the user's
    that links in the space lead to."""
    space.projects("p", "p2")
    outside = space.zv.tmp / "outside"
    (outside / "keepdir").mkdir(parents=True)
    (outside / "p.lnk").write_text("the user's file")
    (outside / "report.lnk").write_text("the user's report")
    (outside / "doc.txt").write_text("the user's document")
    return space, outside


def snapshot(root):
    out = {}
    for dirpath, dirnames, filenames in os.walk(root):
        for name in dirnames + filenames:
            p = os.path.join(dirpath, name)
            out[os.path.relpath(p, root)] = (
                "<dir>" if os.path.isdir(p) else open(p, "rb").read())
    return out


def test_tags_never_reach_through_a_link(planted):
    space, outside = planted
    zv, s = space.zv, space.zv.sep
    os.symlink(outside, space.host / "evil")
    before = snapshot(outside)
    for words in (["tag", "add", "p", "evil"], ["tag", "add", "p", "evil" + s + "sub"],
                  ["tag", "rm", "p", "evil"], ["tag", "rm", "p", "evil" + s + "sub"]):
        r = zv.run(*words)
        assert (r.rc, r.out) == (1, refused_tag(words[-1])), words
    r = zv.run("tag", "ls", "evil")
    assert r.rc == 1 and r.out.startswith("\n" + refused_tag("evil")), r
    # the space's parent is no tag either
    r = zv.run("tag", "ls", "..")
    assert r.rc == 1 and refused_tag("..") in r.out, r
    assert snapshot(outside) == before


def test_a_shortcut_that_is_a_link_is_replaced_not_written_through(planted):
    space, outside = planted
    zv = space.zv
    space.dirs("go")
    os.symlink(outside / "p.lnk", space.host / "go" / "p.lnk")
    r = zv.run("tag", "add", "p", "go")
    assert (outside / "p.lnk").read_text() == "the user's file"
    f = space.host / "go" / "p.lnk"
    if zv.family == "wine":
        # Wine removes what a Unix link leads to, never the link: it stays,
        # and nothing is saved
        assert r.rc == 1 and "link" in r.out, r
        assert f.is_symlink()
        return
    assert r.rc == 0, r
    os.symlink(outside / "nothing.lnk", space.host / "go" / "p2.lnk")  # dangling
    r = zv.run("tag", "add", "p2", "go")
    assert r.rc == 0, r
    for name in ("p", "p2"):
        f = space.host / "go" / (name + ".lnk")
        assert not f.is_symlink() and f.is_file()
        assert lnkread(f)[0] == space.path("_home", name)
    assert not (outside / "nothing.lnk").exists()


def test_removals_never_act_through_a_link(planted):
    space, outside = planted
    zv = space.zv
    # a tag folder that is a link, holding a dangling name and an empty folder
    os.symlink(outside, space.host / "docs")
    space.files("t/keep.txt")
    os.symlink(outside / "doc.txt", space.host / "t" / "p2.lnk")
    os.symlink(outside / "keepdir", space.host / "t" / "gone.lnk")
    before = snapshot(outside)
    r = zv.run("tidy")
    assert snapshot(outside) == before, r
    r = zv.run("tag", "rm", "p2", "t")
    assert snapshot(outside) == before, r
    # the links themselves may go; what they lead to stays
    assert (outside / "doc.txt").read_text() == "the user's document"


def test_the_space_file_and_the_lock_are_never_followed(planted, fakes):
    space, outside = planted
    zv = space.zv
    fakes.vscode()
    user_file = outside / "app.yaml"
    user_file.write_text("# the user's own\nkey: value\n")
    (space.host / ".nookery.yaml").unlink()
    os.symlink(user_file, space.host / ".nookery.yaml")
    r = fakes.run("open", "p", "vscode")
    assert r.rc == 1
    assert "not a regular file" in r.err
    assert user_file.read_text() == "# the user's own\nkey: value\n"
    # a dangling link where the lock would be
    (space.host / ".nookery.yaml").unlink()
    os.symlink(outside / "made-by-zv", space.host / ".nookery.yaml.lock")
    r = fakes.run("open", "p", "vscode")
    assert r.rc == 1, r
    assert not (outside / "made-by-zv").exists()


@pytest.fixture
def posix_fakes(posix):
    f = Fakes(posix)
    yield f
    f.close()


def test_a_first_run_never_replaces_a_file_made_meanwhile(posix, posix_fakes):
    """Start-up makes a missing space file only if it is still missing: a
    locked save of another run that lands first stays."""
    host, location = posix.space()
    space = Space(posix, host, location)
    names = ["p%d" % i for i in range(8)]
    space.projects(*names)
    posix_fakes.vscode()
    env = posix_fakes.env()
    for round_ in range(15):
        (host / ".nookery.yaml").unlink()
        results = opens_at_once(posix, names, env)
        assert all(r.rc == 0 for r in results), [r for r in results if r.rc != 0][:1]
        text = (host / ".nookery.yaml").read_text()
        assert text.count("  Method: vscode\n") == len(names), (round_, text)


def test_a_clone_ended_halfway_is_no_project(posix, posix_fakes):
    fakes = posix_fakes
    host, location = posix.space()
    space = Space(posix, host, location)
    space.dirs("go")
    fakes.git("mkdir", "out partly there", "sleep 30000")
    p = subprocess.Popen([str(NATIVE_BIN), "create", "https://host/g/big.git"],
                         env=posix.env(fakes.env()), cwd=posix.tmp, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if any(p.name.startswith(".zv-tmp-") for p in space.home.iterdir()):
                break
            time.sleep(0.02)
        time.sleep(0.2)
    finally:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
        # zv runs git in a process group of its own, which the kill of zv's
        # does not reach: the clone it left is ended here.
        for call in fakes.calls("git"):
            try:
                os.kill(call["pid"], signal.SIGKILL)
            except ProcessLookupError:
                pass
    # beside the name's lock file, which stays
    [leftover] = [p for p in space.home.iterdir() if not p.name.startswith(".zv-lock-")]
    assert leftover.name != "big"
    # no listing, completion or command takes it for a project
    assert posix.run("ls").out == ">->- listing all projects \n"
    assert posix.run("__complete", "open", "").out == ""
    assert posix.run("tag", "add", leftover.name, "go").rc == 1
    assert posix.run("ls", "--json").out == "[]\n"
    r = posix.run("tidy")
    assert leftover.name in r.out and leftover.exists()
    # the next create of the project clears it and clones whole
    fakes.git("mkdir")
    r = fakes.run("create", "https://host/g/big.git")
    assert r.rc == 0, r
    assert home_names(space) == ["big"]
    assert (host / "big.lnk").exists()


def test_temporary_files_are_no_projects_and_long_names_get_shortcuts(posix):
    host, location = posix.space()
    space = Space(posix, host, location)
    longest = "x" * 251  # with ".lnk" the longest name a file can have
    space.projects("p", longest)
    space.files("go/p.lnk", "go/.zv-tmp-AbC123")
    r = posix.run("tag", "ls", "go")
    assert r.out.endswith("\n\np\n"), r
    r = posix.run("tag", "add", longest, "go")
    assert r.rc == 0, r
    assert (host / "go" / (longest + ".lnk")).is_file()


@pytest.mark.parametrize("url", ["https://host/g/NUL.git", "https://host/g/COM1.git",
                                 "https://host/g/aux.txt", "https://host/g/con.tar.gz",
                                 "https://host/g/a:b.git"])
def test_device_names_are_no_projects_on_windows(wine, fakes_wine, url):
    host, location = wine.space()
    Space(wine, host, location)
    fakes_wine.git("mkdir")
    r = fakes_wine.run("create", url)
    assert r.rc == 1
    assert r.out.startswith("无法从地址得到项目名，未克隆: "), r
    assert fakes_wine.calls("git") == []


@pytest.fixture
def fakes_wine(wine):
    f = Fakes(wine)
    yield f
    f.close()


def test_control_characters_are_shown_escaped_on_a_console(posix):
    host, location = posix.space()
    space = Space(posix, host, location)
    space.projects("\x1b]0;pwned\x07title", "plain")
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(posix.tmp)
        os.execve(str(NATIVE_BIN), [str(NATIVE_BIN), "ls"], posix.env())
    out = b""
    while True:
        r, _, _ = select.select([fd], [], [], 10)
        if not r:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
    os.waitpid(pid, 0)
    text = out.decode()
    assert "\\u001b]0;pwned\\u0007title" in text, text
    assert "\x1b" not in text and "\x07" not in text
    # to a pipe the names go as they are
    assert "\x1b]0;pwned\x07title" in posix.run("ls").out


def test_a_shortcut_saved_wrong_is_an_error_and_goes(space):
    """Wine's shell object saves a target of 260 characters or more with a
    corrupt local path and says it succeeded: what was saved is read back."""
    zv = space.zv
    name = "n" * (265 - len(space.path("_home", "")))
    space.projects(name)
    r = zv.run("tag", "add", name, "go")
    f = space.host / "go" / (name + ".lnk")
    if zv.family == "wine":
        assert r.rc == 1 and "已创建" not in r.out, r
        assert not f.exists()
    else:  # our own writer keeps any length
        assert r.rc == 0, r
        assert lnkread(f)[0] == space.path("_home", name)


def test_a_target_saved_in_another_spelling_is_no_error(wine):
    """The shell object saves a target in its full form: a space stored as
    typed with "/" or a "." step, or another letter case, is the same
    place."""
    host, location = wine.space()
    space = Space(wine, host, location)
    space.projects("p")
    for stored in (location.replace("\\", "/"), location[:-1] + "\\.\\", location.upper()):
        wine.configure(stored)
        r = wine.run("tag", "add", "p", "go")
        assert r.rc == 0 and "已创建快捷方式" in r.out, (stored, r)
        assert (host / "go" / "p.lnk").is_file()


def test_the_users_file_is_written_where_its_link_leads(zv):
    """A dotfile manager links ~/.nookery.yaml into place: saving keeps the
    link and writes what it leads to, on both families."""
    dotfiles = zv.tmp / "dotfiles"
    dotfiles.mkdir()
    (dotfiles / "nookery.yaml").write_text('spacelocation: ""\n')
    zv.user_config.parent.mkdir(parents=True, exist_ok=True)
    os.symlink(dotfiles / "nookery.yaml", zv.user_config)
    host, location = zv.space()
    r = zv.run("config", "spacelocation", location)
    assert r.rc == 0, r
    assert zv.user_config.is_symlink()
    assert "ws" in (dotfiles / "nookery.yaml").read_text()
