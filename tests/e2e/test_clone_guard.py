"""What keeps a clone whole: one clone of a name at a time (also while a git
that a killed run left goes on), a clone that takes the project's name only
when git takes its folder for the work tree, and git run in the user's
current folder.

POSIX: real git on local remotes; a gate in front of git holds the first
clone until the test lets it go, so that a second run meets it for sure.
Wine: the fake git, held the same way."""
import os
import shutil
import signal
import subprocess
import time

import pytest

from conftest import NATIVE_BIN, WINE_BIN, Fakes, Space
from test_manifest import Spaces, home_names
from repos_helpers import GIT, commit, git

BUSY_CREATE = "另一个 zv 正在克隆 p3（或它留下的 git 还在运行），未克隆；它结束后再试"
BUSY_IMPORT = ("正在被另一个 zv 克隆（它结束后再运行 zv import）:\n"
               "  p3: 另一个 zv 正在克隆它（或它留下的 git 还在运行）\n")
NOT_ITS_WORK_TREE = "克隆出的仓库不以它的文件夹为工作区（模板或选项把工作区放到了别处），已删除"

# git, but the first clone makes its (empty) folder and waits until the
# file $GATE is there: it writes its process id to $GATE.pid before it
# waits, and makes $GATE.done when git is done. Every other call is git's
# at once.
GATED_GIT = """#!/bin/sh
for a; do
  if [ "$a" = clone ]; then
    if /bin/mkdir "$GATE.first" 2>/dev/null; then
      for last; do :; done
      /bin/mkdir -p "$last"
      echo $$ > "$GATE.tmp" && /bin/mv "$GATE.tmp" "$GATE.pid"
      while [ ! -e "$GATE" ]; do /bin/sleep 0.05; done
      %(git)s "$@"
      rc=$?
      : > "$GATE.done"
      exit $rc
    fi
    break
  fi
done
exec %(git)s "$@"
""" % {"git": GIT}


def wait_for(path, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline and not path.exists():
        time.sleep(0.02)
    assert path.exists(), "%s never came" % path


class Gated:
    """zv runs with the gated git on PATH."""

    def __init__(self, spaces):
        self.spaces = spaces
        tmp = spaces.zv.tmp
        self.bin = tmp / "gatedbin"
        self.bin.mkdir()
        (self.bin / "git").write_text(GATED_GIT)
        (self.bin / "git").chmod(0o755)
        self.gate = tmp / "gate"
        self.pid = tmp / "gate.pid"
        self.done = tmp / "gate.done"
        self.env = spaces.zv.env({"PATH": str(self.bin), "GATE": str(self.gate),
                                  "GIT_CONFIG_NOSYSTEM": "1"})

    def start(self, *args):
        p = subprocess.Popen([str(NATIVE_BIN), *args], env=self.env, cwd=self.spaces.zv.tmp,
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE)
        wait_for(self.pid)
        return p

    def run(self, *args):
        p = subprocess.run([str(NATIVE_BIN), *args], env=self.env, cwd=self.spaces.zv.tmp,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        return p.returncode, p.stdout.decode(), p.stderr.decode()

    def open(self):
        self.gate.write_text("")

    def held_clone_alive(self):
        if not self.pid.exists():
            return False
        try:
            os.kill(int(self.pid.read_text()), 0)
        except ProcessLookupError:
            return False
        return True

    def close(self):
        """The held git, when a killed run left it, is let go and waited for;
        ended by its own id if it will not end."""
        self.open()
        deadline = time.monotonic() + 30
        while self.held_clone_alive() and time.monotonic() < deadline:
            time.sleep(0.05)
        if self.held_clone_alive():
            os.kill(int(self.pid.read_text()), signal.SIGKILL)


@pytest.fixture
def gated(posix):
    spaces = Spaces(posix)
    spaces.ws = spaces.space("ws")
    spaces.use(spaces.ws)
    g = Gated(spaces)
    yield g
    g.close()


def words(kind, spaces, bare):
    if kind == "create":
        return ["create", str(bare)]
    manifest = spaces.zv.tmp / "m.yaml"
    manifest.write_text("projects:\n- name: p3\n  remotes: [{name: origin, url: '%s'}]\n" % bare)
    return ["import", str(manifest)]


def whole_clone(folder):
    assert git(folder, "rev-parse", "--show-toplevel").strip() == str(folder)
    assert git(folder, "log", "--format=%s").strip() == "a"
    assert git(folder, "status", "--porcelain") == ""


def clone_folders(space):
    return [n for n in home_names(space) if n.startswith(".zv-tmp-clone-")]


@pytest.mark.parametrize("first,second", [("import", "import"), ("import", "create"),
                                          ("create", "import")])
def test_a_second_run_skips_a_name_being_cloned(gated, first, second):
    spaces = gated.spaces
    ws = spaces.ws
    bare = spaces.remote("p3")
    running = gated.start(*words(first, spaces, bare))
    rc, out, err = gated.run(*words(second, spaces, bare))
    # the second clones nothing and leaves the first's folder alone
    assert rc == 1, (out, err)
    if second == "create":
        assert out == "仓库名字：p3\n开始克隆仓库...\n%s\n" % BUSY_CREATE, out
    else:
        assert BUSY_IMPORT in out and out.endswith("共 1 个项目, 克隆 0 个, 1 个失败, 0 个冲突\n"), out
    assert len(clone_folders(ws)) == 1 and "p3" not in home_names(ws)

    gated.open()
    out, err = running.communicate(timeout=60)
    assert running.returncode == 0, (out.decode(), err.decode())
    assert home_names(ws) == ["p3"]
    whole_clone(ws.home / "p3")
    assert spaces.run("status").rc == 0


def test_a_git_left_by_a_killed_import_keeps_its_name_until_it_ends(gated):
    spaces = gated.spaces
    ws = spaces.ws
    bare = spaces.remote("p3")
    manifest = words("import", spaces, bare)
    killed = gated.start(*manifest)
    killed.kill()
    killed.communicate(timeout=20)
    assert gated.held_clone_alive()

    # git goes on in the folder: the next import leaves it alone
    rc, out, err = gated.run(*manifest)
    assert rc == 1 and BUSY_IMPORT in out, (out, err)
    assert len(clone_folders(ws)) == 1 and "p3" not in home_names(ws)

    gated.open()
    wait_for(gated.done)
    deadline = time.monotonic() + 30
    while gated.held_clone_alive() and time.monotonic() < deadline:
        time.sleep(0.05)
    rc, out, err = gated.run(*manifest)
    assert rc == 0, (out, err)
    assert home_names(ws) == ["p3"]
    whole_clone(ws.home / "p3")


@pytest.mark.parametrize("kind", ["create", "import"])
def test_a_clone_whose_name_was_taken_meanwhile_leaves_no_clone_folder(gated, kind):
    """The name is taken while git clones (adopt, or by hand): the clone
    fails and its folder goes, which no later run of the name would clear."""
    spaces = gated.spaces
    ws = spaces.ws
    bare = spaces.remote("p3")
    running = gated.start(*words(kind, spaces, bare))
    (ws.home / "p3").mkdir()
    (ws.home / "p3" / "mine").write_text("mine\n")
    gated.open()
    out, err = running.communicate(timeout=60)
    assert running.returncode == 1, (out.decode(), err.decode())
    assert home_names(ws) == ["p3"], home_names(ws)
    assert (ws.home / "p3" / "mine").read_text() == "mine\n"


@pytest.fixture
def spaces(posix):
    s = Spaces(posix)
    s.ws = s.space("ws")
    s.use(s.ws)
    return s


def template_moving_the_work_tree(spaces):
    """A template whose config puts the work tree of every repository made
    with it into another folder."""
    elsewhere = spaces.zv.tmp / "elsewhere"
    elsewhere.mkdir()
    template = spaces.zv.tmp / "template"
    template.mkdir()
    (template / "config").write_text("[core]\n\tworktree = %s\n" % elsewhere)
    return template


@pytest.mark.parametrize("how", ["create --template", "import init.templateDir"])
def test_a_clone_whose_work_tree_is_elsewhere_is_removed(spaces, how):
    ws = spaces.ws
    bare = spaces.remote("tool")
    template = template_moving_the_work_tree(spaces)
    if how.startswith("create"):
        r = spaces.run("create", str(bare), "--", "--template=%s" % template)
    else:
        with open(spaces.zv.home / ".gitconfig", "a") as f:
            f.write("[init]\n\ttemplateDir = %s\n" % template)
        manifest = spaces.zv.tmp / "m.yaml"
        manifest.write_text("projects:\n- name: tool\n  remotes: [{name: origin, url: '%s'}]\n"
                            % bare)
        r = spaces.run("import", str(manifest))
    assert r.rc == 1, r
    assert NOT_ITS_WORK_TREE in r.out, r
    assert home_names(ws) == []
    assert ws.tree() == set()


@pytest.mark.parametrize("kind", ["create", "import"])
def test_a_clone_whose_branch_lost_its_commit_is_removed(spaces, kind):
    """HEAD names a branch that is there but whose commit is not (a hook of
    the template dropped the objects): no unborn branch, no project."""
    ws = spaces.ws
    bare = spaces.remote("p3")
    template = spaces.zv.tmp / "dropping-template"
    (template / "hooks").mkdir(parents=True)
    hook = template / "hooks" / "post-checkout"
    hook.write_text("#!/bin/sh\n/bin/rm -rf .git/objects/pack .git/objects/??\n")
    hook.chmod(0o755)
    with open(spaces.zv.home / ".gitconfig", "a") as f:
        f.write("[init]\n\ttemplateDir = %s\n" % template)
    r = spaces.run(*words(kind, spaces, bare))
    assert r.rc == 1, r
    assert home_names(ws) == []


@pytest.mark.parametrize("kind", ["create", "import"])
def test_a_clone_of_an_empty_repository_takes_its_name(spaces, kind):
    ws = spaces.ws
    bare = spaces.remotes / "p3.git"
    git(spaces.remotes, "init", "-q", "--bare", bare.name)
    r = spaces.run(*words(kind, spaces, bare))
    assert r.rc == 0, r
    assert home_names(ws) == ["p3"]
    assert git(ws.home / "p3", "symbolic-ref", "HEAD").startswith("refs/heads/")


def local_remote_in(folder, name):
    """A bare repository `<folder>/<name>` with one commit; the folder is
    itself a repository whose own settings would name the first remote
    otherwise, were git to read them for a clone."""
    folder.mkdir()
    git(folder, "init", "-q")
    git(folder, "config", "clone.defaultRemoteName", "theirs")
    seed = folder.parent / ("seed-" + name)
    git(folder.parent, "init", "-q", seed.name)
    commit(seed, "a", "a\n")
    git(folder.parent, "clone", "-q", "--bare", seed.name, str(folder / name))
    return folder / name


@pytest.mark.parametrize("kind", ["create", "import"])
def test_a_relative_url_is_cloned_from_the_current_folder(spaces, kind):
    ws = spaces.ws
    work = spaces.zv.tmp / "work"
    bare = local_remote_in(work, "p3.git")
    env = {"PATH": str(spaces.zv.bin), "GIT_CONFIG_NOSYSTEM": "1"}
    args = words(kind, spaces, "p3.git")
    r = spaces.zv.run(*args, env=env, cwd=work)
    assert r.rc == 0, r
    assert home_names(ws) == ["p3"]
    project = ws.home / "p3"
    assert git(project, "remote").split() == ["origin"]
    # git keeps a local path whole, as from where it was cloned
    assert git(project, "config", "remote.origin.url").strip() == str(bare)

    # from another folder the same words name nothing
    (ws.home / "p3").rename(spaces.zv.tmp / "moved")
    r = spaces.zv.run(*args, env=env, cwd=spaces.zv.tmp)
    assert r.rc == 1, r
    assert home_names(ws) == []


# Wine: the fake git holds the first clone until the gate file is there.

@pytest.fixture
def wine_fakes(wine):
    f = Fakes(wine)
    yield f
    (wine.tmp / "gate").write_text("")
    f.close()


@pytest.mark.parametrize("second", ["create", "import"])
def test_windows_a_second_run_skips_a_name_being_cloned(wine, wine_fakes, second):
    host, location = wine.space()
    space = Space(wine, host, location)
    url = "https://host/o/p3.git"
    started, gate = wine.tmp / "started", wine.tmp / "gate"
    wine_fakes.git("when clone", "touch %s" % wine.path(started), "await %s" % wine.path(gate),
                   "mkdir")
    env = dict(wine.session.env, **wine_fakes.env())
    with open(wine.tmp / "first.out", "wb") as out:
        first = subprocess.Popen(["wine", str(WINE_BIN), "create", url], env=env, cwd=wine.tmp,
                                 stdin=subprocess.DEVNULL, stdout=out,
                                 stderr=subprocess.DEVNULL)
    try:
        wait_for(started, 60)
        manifest = wine.tmp / "m.yaml"
        manifest.write_text("projects:\n- name: p3\n  remotes: [{name: origin, url: '%s'}]\n"
                            % url)
        r = wine.run(*(["create", url] if second == "create" else
                       ["import", wine.path(manifest)]), env=wine_fakes.env())
        assert r.rc == 1, r
        assert (BUSY_CREATE + "\n" if second == "create" else BUSY_IMPORT) in r.out, r
        clones = [c for c in wine_fakes.calls("git") if "clone" in c["args"]]
        assert len(clones) == 1, clones
        assert not (space.home / "p3").exists()
    finally:
        gate.write_text("")
        first.wait(timeout=60)
    assert first.returncode == 0, (wine.tmp / "first.out").read_text()
    assert home_names(space) == ["p3"]


@pytest.mark.parametrize("kind", ["create", "import"])
def test_git_clones_in_the_folder_zv_was_run_in(space, fakes, kind):
    """Either build: the clone's git runs in the user's current folder
    (there the fake git follows that folder's own script), the questions
    after it in the clone's folder."""
    zv = space.zv
    fakes.git("when clone", "err fatal: run in another folder", "exit 128")
    work = zv.tmp / "work"
    work.mkdir()
    (work / ".fake-git-script").write_text("when clone\nmkdir\n")
    manifest = zv.tmp / "m.yaml"
    manifest.write_text("projects:\n- name: p3\n  remotes: [{name: origin, url: 'p3.git'}]\n")
    args = ["create", "p3.git"] if kind == "create" else ["import", zv.path(manifest)]
    r = zv.run(*args, env=fakes.env(), cwd=work)
    assert r.rc == 0, r
    assert home_names(space) == ["p3"]
    assert [c["args"][0] for c in fakes.calls("git")] == ["clone", "rev-parse"]


def template_starting_a_daemon(spaces):
    """A template whose post-checkout hook leaves a program running after
    the clone, as a credential cache started during a clone goes on for
    its timeout: it adds that program's process id to `daemon.pid`."""
    template = spaces.zv.tmp / "daemon-template"
    (template / "hooks").mkdir(parents=True)
    pidfile = spaces.zv.tmp / "daemon.pid"
    hook = template / "hooks" / "post-checkout"
    hook.write_text("#!/bin/sh\n/bin/sleep 600 </dev/null >/dev/null 2>&1 &\n"
                    "echo $! >> %s\n" % pidfile)
    hook.chmod(0o755)
    return template, pidfile


@pytest.mark.parametrize("kind", ["create", "import"])
def test_what_the_clone_left_running_does_not_hold_its_name(spaces, kind):
    """Only the clone's own git holds the name: a program that git started
    and that outlives it (a credential cache) does not keep the next
    clone of the name away."""
    ws = spaces.ws
    bare = spaces.remote("p3")
    template, pidfile = template_starting_a_daemon(spaces)
    with open(spaces.zv.home / ".gitconfig", "a") as f:
        f.write("[init]\n\ttemplateDir = %s\n" % template)
    try:
        r = spaces.run(*words(kind, spaces, bare))
        assert r.rc == 0, r
        wait_for(pidfile)
        os.kill(int(pidfile.read_text()), 0)  # still running

        # the project is removed by hand and cloned again
        shutil.rmtree(ws.home / "p3")
        r = spaces.run(*words(kind, spaces, bare))
        assert r.rc == 0, r
        assert home_names(ws) == ["p3"]
        whole_clone(ws.home / "p3")
    finally:
        for pid in pidfile.read_text().split() if pidfile.exists() else []:
            try:
                os.kill(int(pid), signal.SIGKILL)
            except ProcessLookupError:
                pass


@pytest.mark.parametrize("kind", ["create", "import"])
def test_the_same_relative_url_again_names_the_project_it_cloned(spaces, kind):
    """git keeps the whole path of a clone from a relative one: the same
    words again in the same folder name that project (no other origin, no
    clash); from another folder where the path names nothing, they do not."""
    ws = spaces.ws
    work = spaces.zv.tmp / "work"
    local_remote_in(work, "p3.git")
    env = {"PATH": str(spaces.zv.bin), "GIT_CONFIG_NOSYSTEM": "1"}
    args = words(kind, spaces, "p3.git")
    if kind == "create":
        args += ["--as", "p3"]
    assert spaces.zv.run(*args, env=env, cwd=work).rc == 0
    r = spaces.zv.run(*args, env=env, cwd=work)
    assert r.rc == 0, r
    assert "p3.git" not in r.out, r  # named as no other origin or clash
    elsewhere = spaces.zv.tmp / "elsewhere"
    elsewhere.mkdir()
    r = spaces.zv.run(*args, env=env, cwd=elsewhere)
    assert r.rc == 1 and "p3.git" in r.out, r
    assert home_names(ws) == ["p3"]
