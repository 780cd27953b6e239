"""The exit status: 1 whenever a command did not do what it was asked, 0
otherwise; the text printed is the same either way."""
import pytest

from conftest import Space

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
    (["hello"], 1),
    (["hello", "there", "world"], 1),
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
