"""Neither zv rm nor zv adopt crosses into another mounted file system.

POSIX, real git, and real mounts made by each case (a tmpfs, or a bind
mount of a folder on the same device, which only the mount's own mark
tells apart): a project or a work tree that holds one is refused, naming
it, and nothing of it goes; a work tree that is itself a mount's root
stays; what an interrupted rm left is not emptied through one either. Each
case unmounts what it mounted; where the machine refuses mounting, the
cases are skipped. Windows takes a volume mounted in a folder for a
junction, a link that no walk enters, as every other link, and so does
Wine show a Unix mount (its files are never removed); a folder that is
itself a volume's root (under Wine a tmpfs) is refused.
"""
import os
import shutil
import subprocess

import pytest

from conftest import Space
from test_remove import REFUSED, clean, fakes, removal_folder  # noqa: F401 (fixtures)
from repos_helpers import Git, commit, git


def mount_points_below(folder):
    """The mount points at or below the folder, deepest first."""
    found = []
    with open("/proc/self/mountinfo") as f:
        for line in f:
            point = line.split(" ")[4].encode().decode("unicode_escape")
            if point == str(folder) or point.startswith(str(folder) + "/"):
                found.append(point)
    return sorted(found, key=len, reverse=True)


class Mounts:
    """Mounts made by one case in its own folder, undone at its end, also
    where a move under test took them."""

    def __init__(self, folder):
        self.folder = folder
        self.made = []
        self.program = shutil.which("mount") or "/bin/mount"

    def _mount(self, *args):
        target = args[-1]
        r = subprocess.run([self.program, *args], capture_output=True, timeout=30)
        if r.returncode != 0:
            pytest.skip("mounting is refused here: %s" % r.stderr.decode().strip())
        self.made.append(target)

    def tmpfs(self, path):
        path.mkdir(parents=True, exist_ok=True)
        self._mount("-t", "tmpfs", "-o", "size=16m", "tmpfs", str(path))
        return path

    def bind(self, source, path):
        source.mkdir(parents=True, exist_ok=True)
        path.mkdir(parents=True, exist_ok=True)
        self._mount("--bind", str(source), str(path))
        return path

    def close(self):
        if not self.made:
            return
        umount = shutil.which("umount") or "/bin/umount"
        for target in mount_points_below(self.folder):
            if subprocess.run([umount, target], capture_output=True).returncode != 0:
                subprocess.run([umount, "-l", target], capture_output=True)


@pytest.fixture
def mounts(tmp_path):
    if os.geteuid() != 0:
        pytest.skip("mounting needs root here")
    m = Mounts(tmp_path)
    yield m
    m.close()


@pytest.fixture
def repos(posix):
    host, location = posix.space()
    return Git(posix, Space(posix, host, location))


def ignoring(p, place):
    """The project ignores the folder (build output, a cache) and is pushed:
    nothing else keeps it."""
    (p / ".gitignore").write_text(place + "/\n")
    git(p, "add", ".gitignore")
    git(p, "commit", "-qm", "ignore")
    git(p, "push", "-q")


def filled(folder):
    (folder / "keep").write_text("not the project's\n")
    return folder / "keep"


def tmpfs_at(repos, mounts, place):
    return mounts.tmpfs(place)


def bind_at(repos, mounts, place):
    return mounts.bind(repos.zv.tmp / "outside", place)


KINDS = [tmpfs_at, bind_at]


@pytest.mark.parametrize("mount,place", [(tmpfs_at, "data"), (bind_at, "build/out")],
                         ids=["tmpfs", "bind"])
def test_rm_refuses_a_project_with_another_file_system_inside(repos, mounts, mount, place):
    p, _ = repos.clone("p")
    ignoring(p, place.split("/")[0])
    keep = filled(mount(repos, mounts, p / place))
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (1, [
        REFUSED, "  %s 是另一个文件系统的挂载点，zv 不会进入删除；先卸载它" % place]), r
    assert keep.read_text() == "not the project's\n"
    assert (p / ".git").is_dir() and (p / ".gitignore").is_file()


def test_rm_refuses_a_project_folder_that_is_itself_a_mount(repos, mounts):
    bare, _ = repos.remote("p")
    p = mounts.tmpfs(repos.space.home / "p")
    git(p, "clone", "-q", str(bare), ".")
    r = repos.run("rm", "p", "--yes")
    assert (r.rc, r.out.splitlines()) == (1, [
        REFUSED, "  %s 是另一个文件系统的挂载点，zv 不会进入删除；先卸载它" % p]), r
    assert (p / "a").read_text() == "one\n"


def test_what_an_interrupted_rm_left_is_not_emptied_through_a_mount(repos, mounts):
    """The leftover was checked when its removal began; a file system
    mounted in it since stops the removal at its door."""
    repos.clone("p")
    left = removal_folder(repos.space, "p")
    (left / "src").mkdir(parents=True)
    (left / "src" / "x.c").write_text("x")
    keep = filled(mounts.tmpfs(left / "data"))
    r = repos.run("rm", "p", "--yes")
    lines = r.out.splitlines()
    assert r.rc == 1 and lines[1] == "删除中止: remove %s: another file system is mounted there" % (
        left / "data"), r
    assert keep.read_text() == "not the project's\n"
    assert (repos.space.home / "p").is_dir()  # the project was not touched


def checkout(repos, place):
    bare, _ = repos.remote(place.name)
    place.mkdir(parents=True, exist_ok=True)
    git(place, "clone", "-q", str(bare), ".")
    commit(place, "mine", "mine\n")
    return place


@pytest.mark.parametrize("across", [False, True], ids=["one-volume", "across-volumes"])
@pytest.mark.parametrize("mount", KINDS, ids=["tmpfs", "bind"])
def test_adopt_refuses_a_work_tree_with_another_file_system_inside(repos, mounts, mount, across):
    """Across volumes the copy would take the mount's files and the removal
    of the source would then empty it."""
    src = mounts.tmpfs(repos.zv.tmp / "vol") if across else repos.zv.tmp / "src"
    p = checkout(repos, src / "p")
    ignoring(p, "cache")
    keep = filled(mount(repos, mounts, p / "cache"))
    r = repos.run("adopt", str(src), "--yes")
    assert (r.rc, r.out.splitlines()) == (1, [
        "未收入 %s: cache 是另一个文件系统的挂载点，不能随仓库移动；先卸载它" % p]), r
    assert keep.read_text() == "not the project's\n"
    assert (p / "mine").is_file() and not (repos.space.home / "p").exists()


def test_adopt_refuses_a_work_tree_that_is_itself_a_mount_root(repos, mounts):
    p = checkout(repos, mounts.tmpfs(repos.zv.tmp / "src" / "p"))
    for given in (p, p.parent):
        r = repos.run("adopt", str(given), "--yes")
        assert (r.rc, r.out.splitlines()) == (1, [
            "未收入 %s: 本身是挂载点 (另一个文件系统的根)，不能移动" % p]), (given, r)
    assert (p / "mine").read_text() == "mine\n"
    assert not (repos.space.home / "p").exists()


def test_adopt_takes_a_work_tree_below_a_mount_root(repos, mounts):
    """A repository on a stick mounted at /media/x: the stick is the mount,
    not the repository."""
    stick = mounts.tmpfs(repos.zv.tmp / "stick")
    p = checkout(repos, stick / "p")
    r = repos.run("adopt", str(stick), "--yes")
    assert r.rc == 0 and (repos.space.home / "p" / "mine").read_text() == "mine\n", r
    assert not p.exists()


# ---- Wine: a Unix mount shows as a junction, the root of a volume ----

def test_wine_rm_takes_a_tmpfs_inside_for_a_link_and_never_empties_it(clean, fakes, mounts):
    """Wine shows the mount as a junction: the removal takes it for a link
    that cannot be removed and stops there, in what is left for the next
    rm (the mount went with the project's folder when it was renamed)."""
    space, p = clean
    filled(mounts.tmpfs(p / "data"))
    r = fakes.run("rm", "p", "--yes")
    left = removal_folder(space, "p")
    assert r.rc == 1 and r.out.startswith(
        "删除中止: remove %s: " % space.zv.path(left / "data")), r
    assert (left / "data" / "keep").read_text() == "not the project's\n"


def test_wine_adopt_refuses_a_work_tree_that_is_itself_a_mount_root(wine, mounts):
    from test_adopt import native_repository
    Space(wine, *wine.space())
    made = wine.tmp / "made"
    native_repository(made)
    own = mounts.tmpfs(wine.tmp / "src" / "own")
    for entry in made.iterdir():
        shutil.move(str(entry), str(own / entry.name))
    r = wine.run("adopt", wine.path(own), "--yes")
    assert (r.rc, r.out.splitlines()) == (1, [
        "未收入 %s: 本身是挂载点 (另一个文件系统的根)，不能移动" % wine.path(own)]), r
    assert (own / "README").read_text() == "r\n" and (own / ".git" / "HEAD").is_file()



@pytest.mark.parametrize("command", ["rm", "adopt"])
def test_a_file_mounted_on_inside_refuses_the_tree(repos, mounts, command):
    """A bind mount of a file (a secret or a socket given to a container
    the project runs) is a mount too: nothing goes, where rm would remove
    the project's other files and .git and then stop at it."""
    if command == "rm":
        p, _ = repos.clone("p")
    else:
        p = checkout(repos, mounts.tmpfs(repos.zv.tmp / "vol") / "p")
    ignoring(p, "data")
    (p / "data").mkdir()
    (p / "data" / "token").write_text("")
    outside = repos.zv.tmp / "outside-file"
    outside.write_text("not the project's\n")
    mounts._mount("--bind", str(outside), str(p / "data" / "token"))
    r = repos.run(*(["rm", "p", "--yes"] if command == "rm" else
                    ["adopt", str(p.parent), "--yes"]))
    assert r.rc == 1 and "data/token" in r.out, r
    assert (p / ".git").is_dir() and (p / ".gitignore").is_file(), r
    assert outside.read_text() == "not the project's\n"
    assert not (repos.space.home / "p").exists() if command == "adopt" else True
