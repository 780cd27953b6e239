"""The harness's Wine session: it lasts the whole run, a run during which it
ends is tried again in a new one, and an empty output of a session that
lasted is the program's own."""
import os
import pathlib
import signal
import subprocess
import threading
import time
import warnings

import pytest

from conftest import CLIPCHECK

HOLDOPEN = CLIPCHECK.parent / "holdopen.exe"


def session_processes(session):
    """The host's ids of the prefix's server and desktop: a session that
    ends and starts again has new ones."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/environ" % pid, "rb") as f:
                env = f.read().split(b"\0")
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmdline = f.read()
        except OSError:
            continue
        if (("WINEPREFIX=%s" % session.env["WINEPREFIX"]).encode() in env and
                (b"wineserver" in cmdline or b"explorer.exe\0/desktop" in cmdline or
                 b"explorer.exe /desktop" in cmdline)):
            found.append(int(pid))
    return sorted(found)


def test_the_session_outlasts_an_idle_spell(wine):
    """Wine ends a session some seconds after its last program (12 s or so,
    services and desktop included) unless its server persists."""
    assert wine.run("version").rc == 0
    before = session_processes(wine.session)
    assert len(before) == 2, before
    time.sleep(20)
    assert session_processes(wine.session) == before
    assert not wine.session.lost()


def wait_until_lost(session):
    deadline = time.monotonic() + 60
    while not session.lost() and time.monotonic() < deadline:
        time.sleep(0.01)


def end_by_wineserver(session):
    """Wine's own way: its programs end with status 1."""
    subprocess.run(["wineserver", "-k"], env=session.env, timeout=60)
    wait_until_lost(session)  # Wine 10's returns before the session has ended


def prefix_processes(session):
    """The host's ids of every process of the session's prefix."""
    prefix = ("WINEPREFIX=%s" % session.env["WINEPREFIX"]).encode()
    found = []
    for pid in os.listdir("/proc"):
        try:
            env = pathlib.Path("/proc/%s/environ" % pid).read_bytes().split(b"\0")
        except (OSError, ValueError):
            continue
        if pid.isdigit() and prefix in env:
            found.append(int(pid))
    return found


def end_by_losing_the_server(session):
    """The server gone at once: Wine ends each program of the session that
    asks it anything with status 0, whatever it had yet to write. The
    session's services, which wait outside Wine, would stay: they go too."""
    others = [pid for pid in prefix_processes(session) if pid != session.server]
    os.kill(session.server, signal.SIGKILL)
    wait_until_lost(session)
    for pid in others:
        if pid != session.keeper.pid:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


@pytest.mark.parametrize("end", [end_by_wineserver, end_by_losing_the_server])
def test_a_run_whose_session_ends_is_run_again(wine, end):
    """A program held until the session has ended under it: the run, which
    tells nothing of the program (status 0 among them), is run again in a
    new session."""
    target, ready, release = wine.tmp / "held", wine.tmp / "ready", wine.tmp / "release"
    target.write_text("x")
    ended = []

    def wait_for(path):
        deadline = time.monotonic() + 120
        while not path.exists() and time.monotonic() < deadline:
            time.sleep(0.01)
        return path.exists()

    def end_the_session_once():
        if not wait_for(ready):
            return
        end(wine.session)
        ended.append(True)
        # the program, if Wine left it running, and the second try end
        release.write_text("")

    t = threading.Thread(target=end_the_session_once)
    t.start()
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        r = wine._run([str(HOLDOPEN), *(wine.path(p) for p in (target, ready, release))])
    t.join()
    assert ended and r.rc == 0, r
    assert any("the Wine session ended while" in str(w.message) for w in seen), seen
    assert not wine.session.lost()
    assert wine.run("version").rc == 0


def test_an_empty_output_of_a_lasting_session_is_the_programs(wine):
    with warnings.catch_warnings(record=True) as seen:
        warnings.simplefilter("always")
        r = wine._run(["cmd", "/c", "rem"])
    assert (r.rc, r.out) == (0, "")
    assert seen == []
