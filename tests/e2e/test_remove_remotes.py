"""zv rm asking the remotes what they hold: never in silence.

POSIX, real git against a loopback git:// server that takes connections,
reads git's request and never answers: a remote that says nothing for the
stall time is ended as stalled and named in the refusal, each address is
asked once, at most `fetchjobs` at once, and on a console a line names the
remotes being asked. Wine: the fake git, whose ls-remote sleeps, for the
same stall rule in the Windows build.
"""
import re
import socket
import threading
import time

import pytest

from conftest import NATIVE_BIN, Fakes, Space, run_with_console_err
from test_remove import REFUSED, clean_script
from repos_helpers import Git, commit, git, settings

UNPUSHED = "  这些分支或标签有远程分支中没有的提交:"
STALL_HINT = ("  git 收到远程的全部引用后才显示；引用很多的远程可能需要调大 stalltime "
              "(zv config stalltime 秒数)")
TRY_OFFLINE = "  不能联网时可加 --offline，以远程跟踪分支为准"


def pkt_line(text):
    return b"%04x%s" % (len(text) + 4, text)


# The first ref of a list that never ends: git has heard from the remote
# but prints nothing until the whole list has come.
FIRST_REF = pkt_line(b"1" * 40 + b" refs/heads/main\x00multi_ack\n")


class MuteServer:
    """A git:// server that reads each request and then says nothing (or
    only `first`): it counts the requests per repository path and the most
    connections open at once."""

    def __init__(self, first=b""):
        self.first = first
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(32)
        self.port = self.sock.getsockname()[1]
        self.lock = threading.Lock()
        self.paths = []
        self.open = 0
        self.most = 0
        self.stop = False
        self.conns = []
        self.thread = threading.Thread(target=self.serve, daemon=True)
        self.thread.start()

    def url(self, path):
        return "git://127.0.0.1:%d/%s" % (self.port, path)

    def serve(self):
        self.sock.settimeout(0.2)
        while not self.stop:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                continue
            with self.lock:
                self.open += 1
                self.most = max(self.most, self.open)
                self.conns.append(conn)
            threading.Thread(target=self.hold, args=(conn,), daemon=True).start()

    def hold(self, conn):
        """Reads until git goes: its first packet names the repository."""
        data = b""
        conn.settimeout(0.2)
        while not self.stop:
            try:
                chunk = conn.recv(4096)
            except socket.timeout:
                continue
            except OSError:
                break
            if not chunk:
                break
            if not data:
                # "XXXXgit-upload-pack /path\0host=...\0"
                m = re.match(rb"[0-9a-f]{4}git-upload-pack (\S+?)\x00", chunk)
                with self.lock:
                    self.paths.append(m.group(1).decode() if m else "?")
                if self.first:
                    conn.sendall(self.first)
            data += chunk
        with self.lock:
            self.open -= 1

    def close(self):
        self.stop = True
        self.thread.join()
        for c in self.conns:
            c.close()
        self.sock.close()


@pytest.fixture
def mute(request):
    server = MuteServer(getattr(request, "param", b""))
    yield server
    server.close()


@pytest.fixture
def repos(posix):
    host, location = posix.space()
    return Git(posix, Space(posix, host, location))


@pytest.mark.parametrize("mute", [b"", FIRST_REF], ids=["silent", "list-too-slow"],
                         indirect=True)
def test_a_silent_remote_is_ended_as_stalled_and_named_with_the_ways_out(repos, mute):
    """Far from the deadline: the stall time ends the question, the refusal
    names the remote, says why a long list looks the same, and offers
    --offline."""
    p, _ = repos.clone("p")
    git(p, "remote", "set-url", "origin", mute.url("p.git"))
    settings(repos.zv, stalltime=1, timeout=30)
    before = sorted(x.name for x in p.iterdir())
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (1, [
        REFUSED, UNPUSHED, "    main",
        "  无法询问远程 origin: 1 秒没有收到任何数据，已停止", STALL_HINT, TRY_OFFLINE]), r
    assert sorted(x.name for x in p.iterdir()) == before
    assert mute.paths == ["/p.git"]
    # Offline nothing is asked, and the clean clone goes.
    r = repos.run("rm", "p", "--yes", "--offline")
    assert r.rc == 0 and not p.exists(), r
    assert mute.paths == ["/p.git"]


def test_each_address_is_asked_once_and_at_most_fetchjobs_at_once(repos, mute):
    """The project, a clone nested in it and a second remote name share one
    address, asked once; three other addresses make four in all, two at a
    time."""
    p, _ = repos.clone("p")
    git(p, "remote", "set-url", "origin", mute.url("shared.git"))
    git(p, "remote", "add", "again", mute.url("shared.git"))
    for name in ("one", "two", "three"):
        git(p, "remote", "add", name, mute.url(name + ".git"))
    (p / ".gitignore").write_text("vendor/\n")
    git(p, "add", ".gitignore")
    git(p, "commit", "-qm", "ignore")
    bare, _ = repos.remote("lib")
    git(p, "clone", "-q", str(bare), "vendor/lib")
    git(p / "vendor" / "lib", "remote", "set-url", "origin", mute.url("shared.git"))
    settings(repos.zv, stalltime=1, timeout=30, fetchjobs=2)
    r = repos.run("rm", "p", "--yes")
    assert r.rc == 1 and r.out.startswith(REFUSED), r
    assert sorted(mute.paths) == ["/one.git", "/shared.git", "/three.git", "/two.git"], r
    assert mute.most == 2, r
    # Each remote that could not be asked is named, in its repository.
    for line in ("  无法询问远程 origin: 1 秒没有收到任何数据，已停止",
                 "  无法询问远程 again: 1 秒没有收到任何数据，已停止",
                 "  无法询问远程 three: 1 秒没有收到任何数据，已停止",
                 "  内嵌的仓库 vendor/lib:",
                 "    无法询问远程 origin: 1 秒没有收到任何数据，已停止"):
        assert line in r.out.splitlines(), r
    assert p.is_dir()


def test_on_a_console_a_line_names_the_remotes_being_asked(repos, mute):
    p, _ = repos.clone("p")
    git(p, "remote", "set-url", "origin", mute.url("p.git"))
    git(p, "remote", "add", "backup", mute.url("backup.git"))
    settings(repos.zv, stalltime=2, timeout=30)
    env = repos.zv.env({"PATH": str(repos.zv.bin), "GIT_CONFIG_NOSYSTEM": "1"})
    rc, out, shown = run_with_console_err([str(NATIVE_BIN), "rm", "p", "--yes"], env,
                                          repos.zv.tmp)
    assert rc == 1 and REFUSED in out.decode(), (out, shown)
    lines = [l.strip() for l in shown.split("\r") if l.strip()]
    asking = [l for l in lines
              if re.fullmatch(r"\[0/2\] 正在询问远程: (origin|backup) \ds, (origin|backup) \ds", l)]
    assert asking and all("origin" in l and "backup" in l for l in asking), lines
    # The line is blanked out at the end.
    assert re.search(r"\r +\r$", shown), repr(shown[-200:])


# ---- Wine: the fake git, whose ls-remote says nothing ----

@pytest.fixture
def fakes(wine):
    f = Fakes(wine)
    yield f
    f.close()


@pytest.mark.parametrize("how", ["--shared", "--reference"])
@pytest.mark.parametrize("offline", [False, True], ids=["online", "offline"])
def test_a_remote_that_borrows_the_projects_objects_holds_nothing(repos, how, offline):
    """A clone made with --shared (or --reference) from the project keeps
    its objects in the project's: as a remote of the project it seems to
    hold its commits, which go with the project and break it."""
    p, _ = repos.clone("p")
    commit(p, "b", "only here\n")
    borrower = repos.zv.tmp / "borrower"
    if how == "--shared":
        git(repos.zv.tmp, "clone", "-q", "--shared", str(p), borrower.name)
    else:
        git(repos.zv.tmp, "clone", "-q", "--reference", str(p), str(p), borrower.name)
    git(p, "remote", "add", "mirror", str(borrower))
    git(p, "fetch", "-q", "mirror")
    r = repos.run("rm", "p", "--yes", *(["--offline"] if offline else []))
    assert r.rc == 1 and UNPUSHED in r.out.splitlines(), r
    assert (p / "b").read_text() == "only here\n"
    assert git(borrower, "log", "-1", "--format=%s").strip() == "b"



def test_wine_a_silent_remote_is_ended_as_stalled(wine, fakes):
    host, location = wine.space()
    space = Space(wine, host, location)
    p = space.home / "p"
    (p / ".git" / "objects").mkdir(parents=True)
    (p / ".git" / "HEAD").write_text("ref: refs/heads/main\n")
    script = clean_script(wine, p) + [
        "when remote",
        "out origin\tgit://127.0.0.1:9/p.git (fetch)",
        "out origin\tgit://127.0.0.1:9/p.git (push)",
        "when ls-remote", "sleep 30000",
        "when --no-replace-objects rev-list", "out " + "1" * 40,
    ]
    (p / ".fake-git-script").write_text("".join(s + "\n" for s in script))
    fakes.git()
    settings(wine, stalltime=1, timeout=30)
    t0 = time.monotonic()
    r = fakes.run("rm", "p", "--yes")
    assert time.monotonic() - t0 < 25, r  # far from the deadline
    assert (r.rc, r.out.splitlines()) == (1, [
        REFUSED, UNPUSHED, "    main",
        "  无法询问远程 origin: 1 秒没有收到任何数据，已停止", STALL_HINT, TRY_OFFLINE]), r
    assert p.is_dir()
