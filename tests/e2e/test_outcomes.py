"""The exit status: 1 whenever a command did not do what it was asked, 0
otherwise; the text printed is the same either way."""
import pytest

from conftest import Space
from texts import UNKNOWN_WORD

# (words, exit status); {loc} is the space location. The space holds the
# project demo, carried by the tag go, whose folder also holds a foreign
# file; git and Visual Studio Code are fakes that succeed.
CASES = [
    ([], 0),
    (["ls"], 0),
    (["ls", "demo"], 0),
    (["ls", "ghost"], 1),
    (["ls", ".."], 1),
    (["tag"], 0),
    (["tag", "ls"], 0),
    (["tag", "ls", "go"], 0),
    (["tag", "ls", "go", "none"], 1),
    (["tag", "add", "demo", "web"], 0),
    (["tag", "add", "demo"], 1),
    (["tag", "add", "ghost", "web"], 1),
    (["tag", "add", "demo", "web", "../out"], 1),
    (["tag", "rm", "demo", "go"], 0),
    (["tag", "rm", "demo", "none"], 0),
    (["tag", "rm", "demo"], 1),
    (["tag", "rm", "..", "go"], 1),
    (["open", "demo", "vs"], 0),
    (["open", "demo", "nothing"], 1),
    (["open", "demo", "idea"], 1),
    (["open", "ghost"], 1),
    (["open"], 1),
    (["create", "https://host/g/tool.git"], 0),
    (["create", "https://host/g/tool.git", "vs"], 0),
    (["create", "https://host/g/tool.git", "idea"], 1),
    (["create", "https://host/g/.git"], 1),
    (["create"], 1),
    (["tidy"], 0),
    ([UNKNOWN_WORD], 1),
    ([UNKNOWN_WORD, "there", "world"], 1),
    (["tag", "what", "x", "y"], 1),
    (["config", "spacelocation", "{loc}"], 0),
    (["config", "spacelocation", ""], 1),
    (["config", "space", "x"], 1),
]


@pytest.mark.parametrize("words,status", CASES, ids=[" ".join(c[0]) or "help" for c in CASES])
def test_exit_status(zv, fakes, words, status):
    host, location = zv.space()
    space = Space(zv, host, location)
    space.projects("demo")
    space.files("go/demo.lnk", "go/notes.txt")
    fakes.git("mkdir")
    fakes.vscode()
    r = fakes.run(*[w.format(loc=location) for w in words])
    assert r.rc == status, r


def test_not_configured(zv):
    zv.run()
    assert zv.run("ls").rc == 1
    assert zv.run().rc == 0


def run_with_stdout(zv, words, stdout, preexec_fn=None):
    """The tool with its standard output on the given file; (status,
    standard error)."""
    import subprocess
    from conftest import NATIVE_BIN, WINE_BIN
    if zv.family == "wine":
        argv, env = ["wine", str(WINE_BIN), *words], zv.session.env
    else:
        argv, env = [str(NATIVE_BIN), *words], zv.env()
    p = subprocess.run(argv, env=env, cwd=zv.tmp, stdin=subprocess.DEVNULL, stdout=stdout,
                       stderr=subprocess.PIPE, preexec_fn=preexec_fn, timeout=120)
    return p.returncode, p.stderr.decode("utf-8", "replace")


@pytest.mark.parametrize("stdout", ["full", "closed"])
def test_output_that_cannot_be_written_is_a_failure(zv, stdout):
    """A full device takes nothing, and a closed stream is no stream: the
    listing did not reach anyone, and the run says so rather than ending
    as if it had."""
    import os
    host, location = zv.space()
    Space(zv, host, location).projects("demo")
    with open("/dev/full", "wb") as full:
        rc, err = run_with_stdout(zv, ["ls"], full,
                                  preexec_fn=(lambda: os.close(1)) if stdout == "closed" else None)
    assert rc == 1, err
    assert "error: standard output: " in err


def test_a_slow_reader_of_a_non_blocking_pipe_loses_nothing(posix):
    """A pipe that the program which started the tool made non-blocking
    fills while its reader is busy: the tool waits for room."""
    import fcntl
    import os
    import subprocess
    import threading
    import time
    from conftest import NATIVE_BIN
    host, location = posix.space()
    space = Space(posix, host, location)
    names = ["project-with-a-rather-long-name-%05d" % i for i in range(3000)]
    space.projects(*names)
    read_end, write_end = os.pipe()
    fcntl.fcntl(write_end, fcntl.F_SETFL, fcntl.fcntl(write_end, fcntl.F_GETFL) | os.O_NONBLOCK)
    p = subprocess.Popen([str(NATIVE_BIN), "ls"], env=posix.env(), cwd=posix.tmp,
                         stdin=subprocess.DEVNULL, stdout=write_end, stderr=subprocess.PIPE)
    os.close(write_end)
    time.sleep(1)  # the pipe is full long before
    chunks = []
    while True:
        chunk = os.read(read_end, 65536)
        if not chunk:
            break
        chunks.append(chunk)
    os.close(read_end)
    err = p.stderr.read().decode()
    assert p.wait(timeout=60) == 0, err
    listed = b"".join(chunks).decode().splitlines()
    assert listed[1].split() == names, (len(listed), err)
